// The account and catalogue model: logs the device in, keeps the account's facts, the catalogue of
// games with their arenas and rankings, the regions, the user's current game and arena and own
// record there, the decoder and protocol settings, and owns the arena live-server connection.
// Screens copy records out through the getters and learn of finished requests through custom
// events (payload: a const char* valid during the dispatch), always dispatched on the main thread
// after the lock is released.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AlsConnect.h"
#include "AlsRecords.h"
#include "EventDecl.h"
#include "Notify.h"
#include "Records.h"
#include "SerialWorker.h"
#include "WebClient.h"

enum USER_DECODER_TYPE { USER_DECODER_AUTO = 0, USER_DECODER_PLATFORM = 1, USER_DECODER_SOFTWARE = 2 };
enum USER_PROTOCOL_TYPE { USER_PROTOCOL_TCP = 0, USER_PROTOCOL_UDP = 1 };

class CUser : public account::WebCallback, public Ostrel::I_AlsNotify {
public:
    // The one model, made on first use (on the main thread) and never destroyed.
    static CUser* GetInstance();
    ~CUser() override;

    // --- Account ------------------------------------------------------------------------------
    // True and nothing sent when already logged in or while a login's live-server start is under
    // way; false when any argument is null; otherwise the five texts are kept and the login
    // request is sent.
    bool Login(const char* deviceId, const char* clientType, const char* clientVersion, const char* pid,
               const char* loginToken);
    // Leaves the arena, stops the live-server connection, clears the five texts.
    void Logout();
    // Asks for the game list again ("gamelist_ok" / "gamelist_failed"); false when logged out.
    bool RequestGameList();
    bool IsLogin();
    bool GetDeviceUuid(char* buffer);  // 128 bytes; false when logged out or buffer is null
    bool GetLoginToken(char* buffer);  // 128 bytes; likewise
    void GetClientType(char* buffer);  // 128 bytes
    void GetPid(char* buffer);         // 128 bytes
    std::string GetClientVersion();

    int GetUserId();
    std::string GetUserName();
    std::string GetUserNickName();
    std::string GetUserHeadUrl();
    std::string GetUserMail();
    std::string GetUserPhone();
    int GetUserGiftCoin();
    int GetUserBuyCoin();
    int GetUserLevel();
    int GetUserExp();
    int GetUserCurLevelExp();
    int GetUserNextLevelExp();
    // Sends the change (with the current arena id); the nickname changes when the server accepts.
    bool SetUserNickName(const char* nickName);

    // --- Catalogue ----------------------------------------------------------------------------
    int GetGameCount();
    bool GetGameAtIndex(int index, game_t* out);
    int GetRegionCount();
    bool GetRegionAtIndex(int index, region_t* out);
    void GetArenaListForGameFromServer(int gameId);

    // --- Selection ----------------------------------------------------------------------------
    bool SetUserGameId(int gameId);
    // Watches that arena: the switch runs on the starter and ends on the main thread (rank, rules
    // and record are asked for then). A refusal keeps the current arena; a link that is down keeps
    // the choice for its repair. False when the switch could not be started.
    bool SetUserArenaId(int arenaId);
    bool GetUserGameInfo(game_t* out);
    bool GetUserArenaInfo(arena_t* out);
    bool GetUserSelfInfo(user_t* out);

    // --- Stored settings ----------------------------------------------------------------------
    // False when the store could not write it (busy or failing); the stored value then stays.
    bool SetDecoderType(int type);
    int GetDecoderType();
    bool SetProtocolType(int type);
    int GetProtocolType();

    // --- Arena live server --------------------------------------------------------------------
    // Signs up for the current arena's queue; the outcome arrives as a notification. Returns the
    // connection's result (3: the connection is down).
    int JoinQueue();
    int LeaveQueue();
    int UpPlayer(int playerIndex);
    int Comment(int value, Ostrel::ENUM_ALS_COMMENT_TYPE type, const char* text);
    // Whether the live server's link is up (false before the first start and after it went down).
    bool IsLiveLinkUp() const;
    // The link went down while an arena is watched: on the starter, reconnect, watch the arena
    // again and, with `rejoin`, sign up again (the outcome arrives as "joinqueue_ok" or
    // "joinqueue_failed"; a failed reconnection is announced as "joinqueue_failed" with
    // "als is disconnected." when `rejoin`). When the live server refuses the login token (a
    // server that restarted knows no account), the device logs in again first (below). False,
    // doing nothing, when not logged in, no arena is watched or a repair is under way.
    bool RepairLiveLink(bool rejoin);
    // Whether a repair or a login again is under way.
    bool IsRepairing() const { return m_repairing.load(); }

    // --- WebCallback (main thread) ------------------------------------------------------------
    void on_login(int status, int ret, const char* msg, const rapidjson::Document& doc) override;
    void on_set_nick_name(int status, int ret, const char* msg, const rapidjson::Document& doc) override;
    void on_game_list(int status, int ret, const char* msg, const rapidjson::Document& doc) override;
    void on_arena_list(int status, int ret, const char* msg, const rapidjson::Document& doc) override;
    void on_user_info_on_arena(int status, int ret, const char* msg, const rapidjson::Document& doc) override;
    void on_arena_rules(int status, int ret, const char* msg, const rapidjson::Document& doc) override;
    void on_game_rank(int status, int ret, const char* msg, const rapidjson::Document& doc) override;

    // --- I_AlsNotify (the connection's thread) ------------------------------------------------
    // Writes the current arena's live part and announces each notification on the main thread
    // with a copy of its payload (ArenaEvents.h).
    void OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) override;
    void OnSendMessage(Ostrel::MSG_DATA_TYPE type, const void* data) override;

protected:
    // Protected so that tests can make models of their own; the app uses GetInstance().
    CUser();

private:
    static constexpr size_t kTextSize = 128;

    // The game with this id (caller holds m_mutex); null when not in the catalogue.
    game_t* FindGame(int gameId);
    // The current game's arena with this id (caller holds m_mutex); null when not found.
    arena_t* FindArena(int arenaId);
    // The current arena record (caller holds m_mutex); null when none is selected or found.
    arena_t* FindCurrentArena();
    // The live server's answer to a switch, on the main thread: the arena becomes the current one
    // when accepted and still the one chosen last.
    void FinishSwitch(int arenaId, int result);
    Ostrel::AlsConnect::Description Connection();  // caller holds m_mutex
    // Dispatches a custom event on the main thread (the caller is on it and holds no lock).
    static void Announce(const events::EventDecl<const char*>& event, const char* payload);
    // Arena message (snapshot or update) into the current arena record; true when it is to be
    // announced as "arenainfo_update" (posts "battle_start" first when due). Connection's thread.
    bool ApplyArenaMessage(const std::string& json, bool isUpdate);
    // JoinQueue found the link down: reconnect once and sign up again, on the starter (any thread).
    void RejoinQueue();
    // The login's live-server start ended with result (main thread): announce and go on.
    void FinishLogin(int result, const std::string& msg);

    // Logging in again while logged in: the live server refused the kept token, or the web API
    // answered that it does not know it (ret 401): the server restarted and forgot the account.
    // The login request goes out with the kept device id as the welcome screen's does; its reply
    // takes the same road (on_login, the live-server start, FinishLogin), except that the catalogue
    // is kept. Afterwards the arena watched then is watched again (SwitchArena), with `rejoin` the
    // viewer signs up again, and the arena's web facts are asked for again with the new token.
    struct Relogin {
        bool active = false;
        int arenaId = 0;  // the arena watched when it began; 0: none
        bool rejoin = false;
        bool keepLink = false;  // the live link stayed up: only the web's token was renewed
    };
    // A repair that was to sign the viewer up again could not reconnect (the server is still down
    // or restarting): the failure is announced and the place is owed, so that the next repair of
    // that arena signs up again although the screen no longer counts the viewer as signed up.
    // Any thread.
    void OweRejoin(int arenaId);
    void ForgetRejoin();  // the viewer signed up or left by themselves, left the arena, logged out

    // Main thread; m_repairing is held for it by the caller and released when it ends.
    void BeginRelogin(int arenaId, bool rejoin);
    void ResumeAfterRelogin(const Relogin& relogin);
    void EndRelogin(const Relogin& relogin);  // failed: a viewer who was to sign up again is told
    // A web reply said the token is unknown (main thread): log in again unless a repair runs.
    void OnTokenRejected(int ret);

    bool m_isLogin = false;  // guarded by m_mutex
    bool m_connecting = false;  // guarded by m_mutex: a login's live-server start is under way
    std::mutex m_mutex;  // the one lock: catalogue, selection, self record, account facts
    std::unique_ptr<account::WebClient> m_webClient;   // set once; its callback is this
    std::unique_ptr<Ostrel::AlsConnect> m_alsConnect;  // set once; thread-safe itself
    // Runs the live-server starts (Start blocks up to its time-out), so the frame loop never waits
    // for the live server. Set once; reset first by the destructor.
    std::unique_ptr<account::SerialWorker> m_starter;
    std::atomic<bool> m_repairing{false};  // a RepairLiveLink job or a login again is queued or running
    Relogin m_relogin;  // guarded by m_mutex: the login again waiting for its reply and start
    int m_rejoinArena = 0;  // guarded by m_mutex: the arena whose queue place a repair owes; 0: none
    // Main thread: start outcomes queued for the main thread find it expired once the model is gone.
    std::shared_ptr<CUser*> m_alive;

    // The five texts; guarded by m_mutex.
    char m_deviceId[kTextSize] = "";
    char m_clientType[kTextSize] = "";
    char m_pid[kTextSize] = "";
    char m_loginToken[kTextSize] = "";
    char m_clientVersion[kTextSize] = "";

    std::vector<game_t*> m_games;      // guarded by m_mutex; owned, in reply order
    std::vector<region_t*> m_regions;  // guarded by m_mutex; owned, in order of first appearance

    // Account facts; guarded by m_mutex.
    std::string m_alsHost = "0.0.0.0";
    int m_alsPort = 0;
    int m_userId = -1;
    std::string m_userName, m_nickName, m_pendingNickName, m_headUrl, m_mail, m_phone;
    int m_giftCoin = 0, m_buyCoin = 0, m_level = 0, m_exp = 0, m_curLevelExp = 0, m_nextLevelExp = 0;

    // The user's record in the current arena; its game id and arena id are the current selection.
    user_t m_self;  // guarded by m_mutex
    // The arena a switch is under way to (0: none). The live server's messages go into it from the
    // request on: its snapshot may come before the answer reaches the main thread. Guarded by
    // m_mutex, like m_switchWritten: such a message was written meanwhile.
    int m_switchTo = 0;
    bool m_switchWritten = false;
};
