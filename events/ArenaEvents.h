// Every custom event of the app, declared once with its payload type (EventDecl.h). The account
// model, the stream bases, the widgets and the screens all post and listen through these names;
// no event name is written anywhere else.
//
// Payloads are valid only during the dispatch (on the main thread).
#pragma once
#include <string>

#include "AlsRecords.h"
#include "EventDecl.h"
#include "GsCountdown.h"

namespace events {

using Ostrel::als_comment_t;
using Ostrel::als_result_t;
using Ostrel::als_support_t;

// --- Web results of the account model: the reply's "msg" text, or the request's failure text ------
inline constexpr EventDecl<const char*> kLoginOk{"login_ok"};
inline constexpr EventDecl<const char*> kLoginFailed{"login_failed"};  // also "connals_fail"'s text
inline constexpr EventDecl<const char*> kGameListOk{"gamelist_ok"};
inline constexpr EventDecl<const char*> kGameListFailed{"gamelist_failed"};
inline constexpr EventDecl<const char*> kArenaListOk{"arenalist_ok"};
inline constexpr EventDecl<const char*> kArenaListFailed{"arenalist_failed"};
inline constexpr EventDecl<const char*> kArenaRulesOk{"arenarules_ok"};
inline constexpr EventDecl<const char*> kArenaRulesFailed{"arenarules_failed"};
inline constexpr EventDecl<const char*> kGameRankOk{"gamerank_ok"};
inline constexpr EventDecl<const char*> kGameRankFailed{"gamerank_failed"};
inline constexpr EventDecl<const char*> kSetNicknameOk{"setnickname_ok"};
inline constexpr EventDecl<const char*> kSetNicknameFail{"setnickname_fail"};

// --- Arena live-server notifications (posted from the connection's thread) ------------------------
// Carries two kinds: the snapshot's result record (type 1) or the update's JSON text (type 9).
// Listeners get nothing and read the arena from the account model's snapshot getters.
inline constexpr EventDecl<Unread<als_result_t, std::string>> kArenaInfoUpdate{"arenainfo_update"};
// The user fights in a starting battle; posted just before that message's "arenainfo_update".
inline constexpr EventDecl<void> kBattleStart{"battle_start"};
inline constexpr EventDecl<const als_result_t*> kSwitchArenaFailed{"switcharena_failed"};
inline constexpr EventDecl<void> kJoinQueueOk{"joinqueue_ok"};
// Also posted when JoinQueue's reconnection fails: code 0, text "als is disconnected.".
inline constexpr EventDecl<const als_result_t*> kJoinQueueFailed{"joinqueue_failed"};
inline constexpr EventDecl<void> kLeaveQueueOk{"leavequeue_ok"};
inline constexpr EventDecl<const als_result_t*> kLeaveQueueFailed{"leavequeue_failed"};
inline constexpr EventDecl<const als_result_t*> kUpPlayerOk{"upplayer_ok"};
inline constexpr EventDecl<const als_result_t*> kUpPlayerFailed{"upplayer_failed"};
inline constexpr EventDecl<const als_support_t*> kUpPlayerUpdate{"upplayer_update"};
inline constexpr EventDecl<const std::string*> kBattleResultUpdate{"battleresult_update"};
// One event per comment, in sequence order.
inline constexpr EventDecl<const als_comment_t*> kCommentUpdate{"comment_update"};
// Listened for by the arena screens; nothing announces these two.
inline constexpr EventDecl<void> kCommentOk{"comment_ok"};
inline constexpr EventDecl<void> kCommentFailed{"comment_failed"};

// --- Game server messages (the game stream scene base, from library threads) ---------------------
inline constexpr EventDecl<void> kBattleGameStart{"arenabattlegamestart"};        // first media
inline constexpr EventDecl<int> kBattleGameRejected{"arenabattlegamerejected"};   // the reason
inline constexpr EventDecl<int> kBattleKicked{"arenabattlekicked"};               // the reason (4)
inline constexpr EventDecl<int> kBattleGameOver{"arenabattlegameover"};           // the reason (9 or 2)
inline constexpr EventDecl<int> kBattleNetworkBad{"arenabattlenetworkbad"};       // the new bitrate
// The game's link went down (or the server's data was malformed) without the server ending the game.
inline constexpr EventDecl<int> kBattleLinkLost{"arenabattlelinklost"};           // the reason (100, 101)
// The battle screen's countdown message, handed from the library's thread to the engine thread.
inline constexpr EventDecl<const Ostrel::gs_countdown_t*> kBattleCountdown{"arenabattlecountdown"};

// --- Widgets ---------------------------------------------------------------------------------------
// The quick-comment list or the comment input closed: the screen takes its comment focus back.
inline constexpr EventDecl<void> kSaySomethingClosed{"saysthbutton"};

// --- The update check, under the welcome screen's names (the updater posts the names it is given) -
inline constexpr EventDecl<const char*> kUpdateSuccess{"get_update_success"};  // the reply's "msg"
inline constexpr EventDecl<const char*> kUpdateFail{"get_update_fail"};        // the failure text
inline constexpr EventDecl<void> kUpdateTimeout{"get_update_timeout"};
// The update download failed (refused or stalled); payload CUpdater::kUpdateFailedText.
inline constexpr EventDecl<const char*> kUpdateDownloadFailed{"update_download_failed"};
// The update package was saved and not installed (the desktop); payload the saved file's path.
inline constexpr EventDecl<const char*> kUpdateDownloadSaved{"update_download_saved"};

}  // namespace events
