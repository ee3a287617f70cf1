// What the battle screen's files share: the names of its layouts, widgets, pictures and timers,
// and the arena snapshot. Internal to the screen (screens/arena/battle/).
#pragma once
#include <memory>
#include <new>

#include "Records.h"
#include "User.h"

namespace battle {

constexpr const char* kRootLayout = "arenabattlessfivscene.csb";
constexpr const char* kExitView = "arenabattlessfiv_exitview";
constexpr const char* kKickedView = "arenabattlessfiv_noinputkicked";
constexpr const char* kGameOverLayout = "arenabattlessfiv_gameover.csb";
constexpr const char* kExitYes = "button_arenabattlessfiv_exit_yes";
constexpr const char* kExitNo = "button_arenabattlessfiv_exit_no";
constexpr const char* kKickedYes = "button_arenabattlessfiv_noinputkicked_yes";
constexpr const char* kExitTipPicture = "general/img/arenabattlessfiv_exittip.png";
constexpr const char* kCloseTipPicture = "general/img/arenabattlessfiv_close_tip.png";
constexpr const char* kNetworkTipPicture = "general/img/marquee.png";

constexpr const char* kCountdownTimer = "countdowntimer";
constexpr const char* kExitTimer = "arenabattlessfivexittimer";
constexpr const char* kExitTipTimer = "arenabattlessfivexittiptimer";
constexpr const char* kNoBattleTimer = "arenabattlessfivexittipnobattletimer";

// A fresh copy of the current arena record (large: kept off the stack); null when there is none.
inline std::unique_ptr<arena_t> ArenaSnapshot() {
    std::unique_ptr<arena_t> a(new (std::nothrow) arena_t());
    if (!a || !CUser::GetInstance()->GetUserArenaInfo(a.get())) return nullptr;
    return a;
}

}  // namespace battle
