// The arena live-server part of the account model: the connection's notifications, written into
// the current arena record and announced on the main thread, and the queue, support and comment
// requests (ArenaEvents.h declares the events).
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "ArenaEvents.h"
#include "ArenaSnapshot.h"
#include "JsonRead.h"
#include "LiveEvents.h"
#include "Replies.h"
#include "User.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"

namespace {

constexpr int kAlsStartTimeoutMs = 3000;

// Every message of these types carries a record; the copy travels with the announcement.
template <typename T>
void PostCopy(const events::EventDecl<const T*>& event, const void* data) {
    if (data) events::Post(event, std::make_unique<T>(*static_cast<const T*>(data)));
}

}  // namespace

void CUser::OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) {
    using Ostrel::als_result_t;
    switch (type) {
    case Ostrel::ALS_NOTIFY_ARENA_SNAPSHOT:
        if (data) {
            auto copy = std::make_unique<als_result_t>(*static_cast<const als_result_t*>(data));
            const std::string json = copy->text;
            if (ApplyArenaMessage(json, false)) events::Post(events::kArenaInfoUpdate, std::move(copy));
        }
        break;
    case Ostrel::ALS_NOTIFY_ARENA_UPDATE:
        if (data) {
            auto copy = std::make_unique<std::string>(*static_cast<const std::string*>(data));
            if (ApplyArenaMessage(*copy, true)) events::Post(events::kArenaInfoUpdate, std::move(copy));
        }
        break;
    case Ostrel::ALS_NOTIFY_SWITCH_FAILED: PostCopy(events::kSwitchArenaFailed, data); break;
    case Ostrel::ALS_NOTIFY_JOIN_OK: events::Post(events::kJoinQueueOk); break;
    case Ostrel::ALS_NOTIFY_JOIN_FAILED: PostCopy(events::kJoinQueueFailed, data); break;
    case Ostrel::ALS_NOTIFY_LEAVE_OK: events::Post(events::kLeaveQueueOk); break;
    case Ostrel::ALS_NOTIFY_LEAVE_FAILED: PostCopy(events::kLeaveQueueFailed, data); break;
    case Ostrel::ALS_NOTIFY_SUPPORT_OK: PostCopy(events::kUpPlayerOk, data); break;
    case Ostrel::ALS_NOTIFY_SUPPORT_FAILED: PostCopy(events::kUpPlayerFailed, data); break;
    case Ostrel::ALS_NOTIFY_BATTLE_RESULT: PostCopy(events::kBattleResultUpdate, data); break;
    case Ostrel::ALS_NOTIFY_SUPPORT_UPDATE: PostCopy(events::kUpPlayerUpdate, data); break;
    case Ostrel::ALS_NOTIFY_COMMENTS:
        if (data)
            for (const Ostrel::als_comment_t& comment : *static_cast<const std::vector<Ostrel::als_comment_t>*>(data))
                events::Post(events::kCommentUpdate, std::make_unique<Ostrel::als_comment_t>(comment));
        break;
    default: break;
    }
}

void CUser::OnSendMessage(Ostrel::MSG_DATA_TYPE, const void*) {}

bool CUser::ApplyArenaMessage(const std::string& json, bool isUpdate) {
    // Parsed before taking the lock: readers of the catalogue wait only for the copy.
    rapidjson::Document doc;
    if (!account::ParseJson(doc, json.c_str(), json.size())) return false;
    account::SnapshotOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        arena_t* arena = m_switchTo > 0 ? FindArena(m_switchTo) : FindCurrentArena();
        if (!arena) return false;
        outcome = account::ApplyArenaSnapshot(doc, isUpdate, m_userId, arena);
        if (m_switchTo > 0) m_switchWritten = true;
    }
    if (outcome == account::SnapshotOutcome::BattleStart) events::Post(events::kBattleStart);
    return outcome == account::SnapshotOutcome::Battle || outcome == account::SnapshotOutcome::BattleStart;
}

// --- Requests ---------------------------------------------------------------------------------

int CUser::JoinQueue() {
    ForgetRejoin();  // the viewer's own sign-up answers for it
    const int result = m_alsConnect->JoinQueue();
    if (result == Ostrel::AlsConnect::ALS_ERR_LINK_DOWN) RejoinQueue();
    return result;
}

namespace {

void PostJoinFailure() {
    auto failure = std::make_unique<Ostrel::als_result_t>();
    failure->code = 0;
    failure->text = account::kJoinQueueDisconnected;
    events::Post(events::kJoinQueueFailed, std::move(failure));
}

}  // namespace

void CUser::RejoinQueue() {
    Ostrel::AlsConnect::Description desc;
    bool loggedIn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        loggedIn = m_isLogin;
        desc = Connection();
    }
    // Only a logged-in account reconnects: after a logout there is no session to repair.
    // The failure goes through the main thread's queue like every announcement: notifications the
    // connection posted while Start ran are dispatched first.
    if (!loggedIn) {
        PostJoinFailure();
        return;
    }
    // On the starter, so the frame loop runs on while the live server is slow to answer.
    const bool started = m_starter->Post([this, desc] {
        if (m_alsConnect->Start(desc, this, kAlsStartTimeoutMs) == Ostrel::AlsConnect::ALS_OK && IsLogin() &&
            m_alsConnect->JoinQueue() != Ostrel::AlsConnect::ALS_ERR_LINK_DOWN)
            return;  // the outcome arrives as notification 3 or 4
        PostJoinFailure();
    });
    if (!started) PostJoinFailure();
}

bool CUser::IsLiveLinkUp() const { return m_alsConnect->IsConnected(); }

bool CUser::RepairLiveLink(bool rejoin) {
    Ostrel::AlsConnect::Description desc;
    int arenaId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_isLogin || m_self.arenaid <= 0) return false;
        desc = Connection();
        arenaId = m_self.arenaid;
        // A place an earlier repair could not take back is taken back by this one.
        rejoin = rejoin || m_rejoinArena == arenaId;
    }
    if (m_repairing.exchange(true)) {
        // A login again under way (the web API found the token unknown) signs the viewer up too.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!rejoin || !m_relogin.active || m_relogin.arenaId != arenaId) return false;
        m_relogin.rejoin = true;
        m_rejoinArena = 0;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rejoinArena = 0;  // owed again below if this repair cannot reconnect either
    }
    std::weak_ptr<CUser*> self = m_alive;
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    const bool started = m_starter->Post([this, desc, arenaId, rejoin, self, scheduler] {
        const int start = m_alsConnect->IsConnected() ? Ostrel::AlsConnect::ALS_OK
                                                      : m_alsConnect->Start(desc, this, kAlsStartTimeoutMs);
        if (start == Ostrel::AlsConnect::ALS_ERR_REFUSED) {
            // The server does not know the login any more: log in again first (the repair goes on
            // from there, and m_repairing stays held until it ends).
            scheduler->performFunctionInMainThread([self, arenaId, rejoin] {
                if (auto alive = self.lock()) (*alive)->BeginRelogin(arenaId, rejoin);
            });
            return;
        }
        // Logged out while the start waited: the logout's stop comes next, nothing is watched.
        if (!IsLogin()) {
            m_repairing = false;
            return;
        }
        // The server forgets what a session watched and queued for with the session.
        bool ok = start == Ostrel::AlsConnect::ALS_OK && m_alsConnect->SwitchArena(arenaId) == Ostrel::AlsConnect::ALS_OK;
        if (ok && rejoin) ok = m_alsConnect->JoinQueue() != Ostrel::AlsConnect::ALS_ERR_LINK_DOWN;
        if (!ok && rejoin) OweRejoin(arenaId);
        m_repairing = false;
    });
    if (!started) {
        m_repairing = false;
        if (rejoin) OweRejoin(arenaId);
    }
    return started;
}

// --- Logging in again -------------------------------------------------------------------------

void CUser::BeginRelogin(int arenaId, bool rejoin) {
    Relogin relogin;
    relogin.active = true;
    relogin.arenaId = arenaId > 0 ? arenaId : 0;
    relogin.rejoin = rejoin;
    std::string device, version, type, channel;
    bool go = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Logged out meanwhile there is nothing to repair; a login under way answers for this one.
        go = m_isLogin && !m_relogin.active && !m_connecting;
        if (go) {
            m_relogin = relogin;
            device = m_deviceId;
            version = m_clientVersion;
            type = m_clientType;
            channel = m_pid;
        }
    }
    if (!go) {
        EndRelogin(relogin);
        return;
    }
    // The welcome screen's login: the device id with an empty token, a new account allowed.
    m_webClient->login(device.c_str(), version.c_str(), type.c_str(), channel.c_str(), "", 1);
}

void CUser::ResumeAfterRelogin(const Relogin& relogin) {
    std::string device, token;
    int gameId, arenaId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        device = m_deviceId;
        token = m_loginToken;
        gameId = m_self.gameid;
        arenaId = m_self.arenaid;
    }
    // The viewer may have left that arena meanwhile: then it is not watched again, nor joined.
    if (relogin.arenaId <= 0 || arenaId != relogin.arenaId) {
        EndRelogin(relogin);
        return;
    }
    if (relogin.keepLink) {
        // The live session still watches the arena; only the web facts are asked for anew.
        m_repairing = false;
    } else {
        const bool rejoin = relogin.rejoin;
        const bool started = m_starter->Post([this, arenaId, rejoin] {
            bool ok = m_alsConnect->SwitchArena(arenaId) == Ostrel::AlsConnect::ALS_OK;
            if (ok && rejoin) ok = m_alsConnect->JoinQueue() != Ostrel::AlsConnect::ALS_ERR_LINK_DOWN;
            if (!ok && rejoin) OweRejoin(arenaId);
            m_repairing = false;
        });
        if (!started) {
            EndRelogin(relogin);
            return;
        }
    }
    // What the screens show of the account in this arena, asked for with the new token.
    m_webClient->get_user_info_on_arena(device.c_str(), token.c_str(), gameId, arenaId);
    m_webClient->get_game_rank(device.c_str(), token.c_str(), gameId);
    m_webClient->get_arena_rules(device.c_str(), token.c_str(), arenaId);
}

void CUser::OweRejoin(int arenaId) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_isLogin && m_self.arenaid == arenaId) m_rejoinArena = arenaId;
    }
    PostJoinFailure();
}

void CUser::EndRelogin(const Relogin& relogin) {
    if (relogin.rejoin) PostJoinFailure();
    m_repairing = false;
}

void CUser::OnTokenRejected(int ret) {
    if (ret != account::kRetTokenUnknown || !IsLogin() || m_repairing.exchange(true)) return;
    int arenaId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        arenaId = m_self.arenaid;
    }
    BeginRelogin(arenaId, false);
}

int CUser::LeaveQueue() {
    ForgetRejoin();
    return m_alsConnect->LeaveQueue();
}

void CUser::ForgetRejoin() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rejoinArena = 0;
}
int CUser::UpPlayer(int playerIndex) { return m_alsConnect->Support(playerIndex); }
int CUser::Comment(int value, Ostrel::ENUM_ALS_COMMENT_TYPE type, const char* text) {
    return m_alsConnect->Comment(value, text ? text : "", type);
}
