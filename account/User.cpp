#include "User.h"

#include <cstring>
#include <memory>
#include <utility>

#include "ArenaEvents.h"
#include "FixedText.h"
#include "JsonRead.h"
#include "Replies.h"
#include "XMLParser.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "storage/UserDefault.h"

namespace {

// Upper bound, in milliseconds, on how long one login's start can hold the worker; jobs posted
// behind it wait that long at worst for this step.
constexpr int kAlsStartTimeoutMs = 3000;
// The region list is never cleared; this bounds what a misbehaving server can make it hold.
constexpr size_t kMaxRegions = 1024;

// Zero is the one code taken as success, so positive and negative codes both lead to the failure
// branches.
bool Accepted(int ret) { return ret == 0; }

}  // namespace

// A function-local static is initialised once even when several threads arrive together. Since it
// is a bare pointer, no destructor runs at program exit.
CUser* CUser::GetInstance() {
    static CUser* instance = new CUser();
    return instance;
}

CUser::CUser()
    : m_webClient(new account::WebClient(this)),
      m_alsConnect(new Ostrel::AlsConnect()),
      m_starter(new account::SerialWorker()),
      m_alive(std::make_shared<CUser*>(this)) {
    // The record has no initialisers of its own. Zeroed, it reads as "nothing selected", because
    // FindCurrentArena takes a game or arena id of 0 as none.
    std::memset(&m_self, 0, sizeof m_self);
}

CUser::~CUser() {
    m_alive.reset();    // start outcomes still queued for the main thread are dropped
    m_starter.reset();  // waits for a start under way: it uses the connection
    m_alsConnect.reset();  // stops the connection: no notification arrives after this
    m_webClient.reset();
    // The records are held by raw pointers, so they must be deleted here. This comes last, when
    // neither the worker nor the connection is left to reach into them.
    for (game_t* game : m_games) delete game;
    for (region_t* region : m_regions) delete region;
}

void CUser::Announce(const events::EventDecl<const char*>& event, const char* payload) {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (!dispatcher->isEnabled()) dispatcher->setEnabled(true);
    events::Dispatch(event, payload);
}

// Returns the first match in reply order. The pointer is good only while the caller keeps m_mutex:
// on_game_list deletes the records when a new catalogue arrives.
game_t* CUser::FindGame(int gameId) {
    for (game_t* game : m_games)
        if (game->gameid == gameId) return game;
    return nullptr;
}

arena_t* CUser::FindArena(int arenaId) {
    if (m_self.gameid <= 0 || arenaId <= 0) return nullptr;
    game_t* game = FindGame(m_self.gameid);
    if (!game) return nullptr;
    for (arena_t& arena : game->arenas)
        if (arena.arenaid == arenaId) return &arena;
    return nullptr;
}

arena_t* CUser::FindCurrentArena() { return FindArena(m_self.arenaid); }

Ostrel::AlsConnect::Description CUser::Connection() {
    // Everything is copied into the description, so the worker can use it later without the lock
    // and is unaffected if a logout clears the texts meanwhile.
    Ostrel::AlsConnect::Description desc;
    desc.host = m_alsHost;
    // A port outside 16 bits is no port: the start then fails instead of reaching another one.
    desc.port = (m_alsPort > 0 && m_alsPort <= 65535) ? static_cast<uint16_t>(m_alsPort) : 0;
    desc.userId = m_userId;
    desc.nickname = m_nickName;
    desc.deviceId = m_deviceId;
    desc.loginToken = m_loginToken;
    desc.clientVersion = static_cast<uint32_t>(account::DecimalTextToInt(m_clientVersion, std::strlen(m_clientVersion)));
    return desc;
}

// --- Account ----------------------------------------------------------------------------------

bool CUser::Login(const char* deviceId, const char* clientType, const char* clientVersion, const char* pid,
                  const char* loginToken) {
    std::string device, version, type, channel, token;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_isLogin || m_connecting) return true;
        if (!deviceId || !clientType || !clientVersion || !pid || !loginToken) return false;
        shell::CopyFixedText(m_deviceId, deviceId);
        shell::CopyFixedText(m_clientType, clientType);
        shell::CopyFixedText(m_clientVersion, clientVersion);
        shell::CopyFixedText(m_pid, pid);
        shell::CopyFixedText(m_loginToken, loginToken);
        // Read back from the kept arrays, not from the arguments, so this request carries the same
        // texts that later requests will take from the members.
        device = m_deviceId;
        version = m_clientVersion;
        type = m_clientType;
        channel = m_pid;
        token = m_loginToken;
    }
    // Returning true means only that the request went out; the outcome is announced from on_login
    // or FinishLogin.
    m_webClient->login(device.c_str(), version.c_str(), type.c_str(), channel.c_str(), token.c_str(), 1);
    return true;
}

void CUser::Logout() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_isLogin) return;
        m_isLogin = false;
        m_rejoinArena = 0;
        m_deviceId[0] = m_clientType[0] = m_pid[0] = m_loginToken[0] = m_clientVersion[0] = '\0';
    }
    // On the starter, behind a start under way (a reconnection may wait up to its time-out), so
    // the frame loop never waits for the live server; Stop also waits for the connection's thread,
    // which may be waiting for the lock.
    auto stop = [this] {
        m_alsConnect->QuitArena();
        m_alsConnect->Stop(false, 0);
    };
    if (!m_starter->Post(stop)) stop();
}

bool CUser::IsLogin() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_isLogin;
}

bool CUser::GetDeviceUuid(char* buffer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isLogin || !buffer) return false;
    // The size is passed explicitly because a bare pointer does not carry it: the caller must
    // supply at least kTextSize bytes.
    shell::CopyFixedText(buffer, kTextSize, m_deviceId);
    return true;
}

bool CUser::GetLoginToken(char* buffer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isLogin || !buffer) return false;
    shell::CopyFixedText(buffer, kTextSize, m_loginToken);
    return true;
}

// Unlike the device id and token getters, this also answers when logged out; the caller then gets
// the empty text that Logout left.
void CUser::GetClientType(char* buffer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (buffer) shell::CopyFixedText(buffer, kTextSize, m_clientType);
}

void CUser::GetPid(char* buffer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (buffer) shell::CopyFixedText(buffer, kTextSize, m_pid);
}

std::string CUser::GetClientVersion() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientVersion;
}

// The return value is built before the guard is destroyed, so strings are copied whole under the
// lock and never handed out by reference to a member another thread may be replacing.
#define USER_GETTER(type, name, member)          \
    type CUser::name() {                         \
        std::lock_guard<std::mutex> lock(m_mutex); \
        return member;                           \
    }
USER_GETTER(int, GetUserId, m_userId)
USER_GETTER(std::string, GetUserName, m_userName)
USER_GETTER(std::string, GetUserNickName, m_nickName)
USER_GETTER(std::string, GetUserHeadUrl, m_headUrl)
USER_GETTER(std::string, GetUserMail, m_mail)
USER_GETTER(std::string, GetUserPhone, m_phone)
USER_GETTER(int, GetUserGiftCoin, m_giftCoin)
USER_GETTER(int, GetUserBuyCoin, m_buyCoin)
USER_GETTER(int, GetUserLevel, m_level)
USER_GETTER(int, GetUserExp, m_exp)
USER_GETTER(int, GetUserCurLevelExp, m_curLevelExp)
USER_GETTER(int, GetUserNextLevelExp, m_nextLevelExp)
#undef USER_GETTER

bool CUser::SetUserNickName(const char* nickName) {
    if (!nickName) return false;
    std::string device, token;
    int arenaId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Held apart from m_nickName until the server answers: on_set_nick_name takes the accepted
        // name from here, and a refusal leaves the shown name unchanged.
        m_pendingNickName = nickName;
        device = m_deviceId;
        token = m_loginToken;
        arenaId = m_self.arenaid;
    }
    m_webClient->set_nick_name(device.c_str(), token.c_str(), nickName, arenaId);
    return true;
}

// --- Catalogue --------------------------------------------------------------------------------

int CUser::GetGameCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_games.size());
}

// The catalogue may be replaced between GetGameCount and this call, so an index that was valid a
// moment ago can fail; callers must check the result before using the record.
bool CUser::GetGameAtIndex(int index, game_t* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out || index < 0 || index >= static_cast<int>(m_games.size())) return false;
    // A full copy, because the record in the catalogue can be deleted as soon as the lock is
    // released.
    std::memcpy(out, m_games[index], sizeof *out);
    return true;
}

int CUser::GetRegionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_regions.size());
}

bool CUser::GetRegionAtIndex(int index, region_t* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out || index < 0 || index >= static_cast<int>(m_regions.size())) return false;
    std::memcpy(out, m_regions[index], sizeof *out);
    return true;
}

void CUser::GetArenaListForGameFromServer(int gameId) {
    std::string device, token;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unknown game is dropped silently, with no event. Asking would be pointless, since
        // on_arena_list has nowhere to put arenas of a game that is not in the catalogue.
        if (gameId < 0 || !FindGame(gameId)) return;
        device = m_deviceId;
        token = m_loginToken;
    }
    m_webClient->get_arena_list(device.c_str(), token.c_str(), gameId);
}

// --- Selection --------------------------------------------------------------------------------

bool CUser::SetUserGameId(int gameId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isLogin) return false;
    if (gameId < 0) {
        m_alsConnect->QuitArena();  // sends and returns at once
    } else if (gameId == m_self.gameid || !FindGame(gameId)) {
        return false;
    }
    std::memset(&m_self, 0, sizeof m_self);
    m_switchTo = 0;
    m_self.accountid = m_userId;
    m_self.gameid = gameId;
    m_self.arenaid = 0;
    return true;
}

bool CUser::SetUserArenaId(int arenaId) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (arenaId < 0) {
            m_alsConnect->LeaveQueue();
            m_alsConnect->QuitArena();
            m_self.arenaid = arenaId;
            m_rejoinArena = 0;
            m_switchTo = 0;  // a switch still under way no longer selects its arena
            return true;
        }
        if (arenaId == m_switchTo || (arenaId == m_self.arenaid && m_switchTo == 0)) return true;
        m_rejoinArena = 0;  // the place was in the arena left
        m_switchTo = arenaId;
        m_switchWritten = false;
    }
    // The switch waits up to 2 s for the server's answer: on the starter, so that the frame loop
    // never waits; the answer comes back through the main thread's queue (FinishSwitch).
    std::weak_ptr<CUser*> self = m_alive;
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    const bool posted = m_starter->Post([this, arenaId, self, scheduler] {
        const int result = m_alsConnect->SwitchArena(arenaId);
        scheduler->performFunctionInMainThread([self, arenaId, result] {
            if (auto alive = self.lock()) (*alive)->FinishSwitch(arenaId, result);
        });
    });
    if (!posted) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_switchTo == arenaId) m_switchTo = 0;
        return false;
    }
    return true;
}

void CUser::FinishSwitch(int arenaId, int result) {
    std::string device, token;
    int gameId;
    bool written;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_switchTo != arenaId) return;  // another choice, or leaving, came after it
        m_switchTo = 0;
        // Refused or unanswered: the current arena stays (a refusal is also announced as
        // "switcharena_failed"). A link that was down when the arena was chosen (lost on the main
        // screen, a frame it could not read) still records the choice: the live screen's repair
        // reconnects and switches to it; without it nothing would ever repair the link for this
        // arena. (A server's refusal code can have the link-down result's number: the link's own
        // state tells them apart.)
        const bool linkDown = result == Ostrel::AlsConnect::ALS_ERR_LINK_DOWN && !m_alsConnect->IsConnected();
        if (result != Ostrel::AlsConnect::ALS_OK && !linkDown) return;
        m_self.arenaid = arenaId;
        device = m_deviceId;
        token = m_loginToken;
        gameId = m_self.gameid;
        written = m_switchWritten;
    }
    // The server's snapshot may have come before this answer reached the main thread: it was
    // written into this arena and announced while the arena was not yet the current one.
    if (written) events::Post(events::kArenaInfoUpdate, std::make_unique<std::string>());
    m_webClient->get_user_info_on_arena(device.c_str(), token.c_str(), gameId, arenaId);
    m_webClient->get_game_rank(device.c_str(), token.c_str(), gameId);
    m_webClient->get_arena_rules(device.c_str(), token.c_str(), arenaId);
}

bool CUser::GetUserGameInfo(game_t* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out || m_self.gameid < 0) return false;
    game_t* game = FindGame(m_self.gameid);
    if (!game) return false;
    std::memcpy(out, game, sizeof *out);
    return true;
}

bool CUser::GetUserArenaInfo(arena_t* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out) return false;
    // With no selection the output is zeroed, but when a selected arena is missing from the
    // catalogue the output stays untouched. Only the return value tells whether it holds a record.
    if (m_self.gameid <= 0 || m_self.arenaid <= 0) {
        std::memset(out, 0, sizeof *out);
        return false;
    }
    arena_t* arena = FindCurrentArena();
    if (!arena) return false;
    std::memcpy(out, arena, sizeof *out);
    return true;
}

bool CUser::GetUserSelfInfo(user_t* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out) return false;
    // Succeeds even with nothing selected; the ids in the copy then show it, being 0 or negative.
    std::memcpy(out, &m_self, sizeof *out);
    return true;
}

// --- Stored settings --------------------------------------------------------------------------
// A failed write leaves the stored value as it was (the store reports it and keeps its data).

bool CUser::SetDecoderType(int type) { return engine::UserDefault::getInstance()->setIntegerForKey("decode", type); }
// The second argument is what the caller gets while nothing has been stored under the key.
int CUser::GetDecoderType() { return engine::UserDefault::getInstance()->getIntegerForKey("decode", USER_DECODER_AUTO); }
bool CUser::SetProtocolType(int type) { return engine::UserDefault::getInstance()->setIntegerForKey("protocol", type); }
int CUser::GetProtocolType() {
    return engine::UserDefault::getInstance()->getIntegerForKey("protocol", USER_PROTOCOL_UDP);
}

// --- Arena live server ------------------------------------------------------------------------

// JoinQueue, LeaveQueue, UpPlayer, Comment and the notifications: UserLive.cpp.

// --- Web replies ------------------------------------------------------------------------------

void CUser::on_login(int status, int ret, const char* msg, const rapidjson::Document& doc) {
    account::LoginReply reply;
    const bool replyOk = Accepted(ret) && account::ReadLoginReply(doc, &reply);
    Relogin ended;  // a login again that ends here
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Refused, or outlived by a logout (there is no session to repair then).
        if (m_relogin.active && (!replyOk || !m_isLogin)) std::swap(ended, m_relogin);
    }
    if (ended.active) {
        // No answer from the web API (down, 503, timed out) says nothing of the account: a place a
        // repair was taking back stays owed to the next repair. A refusal ends it.
        if (status != 200 && ended.rejoin && ended.arenaId > 0) {
            OweRejoin(ended.arenaId);  // tells the viewer, as the end does
            m_repairing = false;
        } else {
            EndRelogin(ended);
        }
        return;
    }
    // An account id that is no number ends the login as refused rather than leaving the caller
    // waiting for an announcement that never comes.
    if (!replyOk) {
        Announce(events::kLoginFailed, msg);
        return;
    }
    Ostrel::AlsConnect::Description desc;
    bool keepLink = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Logged in again for the web alone (the live server still knows the session): the same
        // account keeps its live link, and with it its arena and queue place.
        keepLink = m_relogin.active && reply.userId == m_userId && m_alsConnect->IsConnected();
        m_relogin.keepLink = keepLink;
        m_userId = reply.userId;
        m_self.accountid = reply.userId;  // a server that restarted may give the device another account
        m_userName = reply.nickname;
        m_nickName = reply.nickname;
        shell::CopyFixedText(m_loginToken, reply.loginToken.c_str());
        m_headUrl = reply.avatarUrl;
        m_mail = reply.email;
        m_phone = reply.phone;
        if (reply.hasGiftCoin) m_giftCoin = reply.giftCoin;
        if (reply.hasBoughtCoin) m_buyCoin = reply.boughtCoin;
        m_level = reply.level;
        m_exp = reply.exp;
        m_curLevelExp = reply.currLevelExp;
        m_nextLevelExp = reply.nextLevelExp;
        m_alsHost = reply.alsHost;
        m_alsPort = reply.alsPort;
        desc = Connection();
        m_connecting = true;
    }
    // The start runs on the starter; its outcome comes back through the main thread's queue, where
    // the announcements follow in the same order as before: "login_failed", or "login_ok" and then
    // the game list request.
    const std::string message = msg ? msg : "";
    if (keepLink) {
        FinishLogin(Ostrel::AlsConnect::ALS_OK, message);
        return;
    }
    std::weak_ptr<CUser*> self = m_alive;
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    const bool started = m_starter->Post([this, desc, self, message, scheduler] {
        const int result = m_alsConnect->Start(desc, this, kAlsStartTimeoutMs);
        scheduler->performFunctionInMainThread([self, result, message] {
            if (auto alive = self.lock()) (*alive)->FinishLogin(result, message);
        });
    });
    if (!started) FinishLogin(Ostrel::AlsConnect::ALS_ERR_UNREACHABLE, message);
}

void CUser::FinishLogin(int result, const std::string& msg) {
    Relogin relogin;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        relogin = m_relogin;
        m_relogin = Relogin();
        m_connecting = false;
        // A login again that outlived a logout does not log the device in again.
        if (relogin.active && !m_isLogin) result = Ostrel::AlsConnect::ALS_ERR_LINK_DOWN;
    }
    if (result != Ostrel::AlsConnect::ALS_OK) {
        if (relogin.active && relogin.rejoin && relogin.arenaId > 0) {
            // Logged in again but the live server is not reachable yet: the place stays owed.
            OweRejoin(relogin.arenaId);
            m_repairing = false;
            return;
        }
        if (relogin.active) {
            EndRelogin(relogin);
            return;
        }
        std::string text = shell::LocalizedString("connals_fail");
        Announce(events::kLoginFailed, text.c_str());
        return;
    }
    std::string device, token;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isLogin = true;
        device = m_deviceId;
        token = m_loginToken;
    }
    Announce(events::kLoginOk, msg.c_str());
    // Logged in again, the catalogue the screens show stays; what the server forgot is restored.
    if (relogin.active) {
        ResumeAfterRelogin(relogin);
        return;
    }
    m_webClient->get_game_list(device.c_str(), token.c_str());
}

bool CUser::RequestGameList() {
    std::string device, token;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_isLogin) return false;
        device = m_deviceId;
        token = m_loginToken;
    }
    m_webClient->get_game_list(device.c_str(), token.c_str());
    return true;
}

void CUser::on_set_nick_name(int, int ret, const char* msg, const rapidjson::Document&) {
    // Does nothing unless the code says the token is unknown. In that case a login again may
    // begin, yet this request still counts as failed and is not sent again afterwards.
    OnTokenRejected(ret);
    if (!Accepted(ret)) {
        Announce(events::kSetNicknameFail, msg);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nickName = m_pendingNickName;
    }
    Announce(events::kSetNicknameOk, msg);
}

void CUser::on_game_list(int, int ret, const char* msg, const rapidjson::Document& doc) {
    OnTokenRejected(ret);
    if (!Accepted(ret)) {
        Announce(events::kGameListFailed, msg);
        return;
    }
    // Read before taking the lock, so other threads wait only while the pointers are exchanged.
    std::vector<std::unique_ptr<game_t>> games = account::ReadGameList(doc);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Arenas, rules and rankings live inside these records and go with them. Until an arena
        // list is stored again, the current arena is not found even though its id is still
        // selected.
        for (game_t* game : m_games) delete game;
        m_games.clear();
        // With the room reserved, push_back does not allocate, so it cannot throw after release()
        // has given up ownership and leak the record.
        m_games.reserve(games.size());
        for (auto& game : games) m_games.push_back(game.release());
    }
    Announce(events::kGameListOk, msg);
}

void CUser::on_arena_list(int, int ret, const char* msg, const rapidjson::Document& doc) {
    OnTokenRejected(ret);
    if (!Accepted(ret)) {
        Announce(events::kArenaListFailed, msg);
        return;
    }
    const account::JsonValue* arenas = account::ArrayMember(&doc, "arenas");
    // An empty or absent list leaves the stored arenas as they are and is still announced as a
    // success.
    if (arenas && !arenas->Empty()) {
        std::unique_ptr<arena_t> arena(new arena_t());
        std::lock_guard<std::mutex> lock(m_mutex);
        // The game of the first element has its arena table emptied before refilling. Without
        // this, a second reply with arenas 11 and 12 would append them again and the table would
        // hold 11, 12, 11, 12.
        if (game_t* first = FindGame(account::ReadInt(&(*arenas)[0], "game_id")))
            std::memset(first->arenas, 0, sizeof first->arenas);
        size_t count = 0;
        for (const account::JsonValue& element : arenas->GetArray()) {
            // Counts elements, including those skipped as unreadable, so the time spent under the
            // lock is bounded by the limit. With a limit of 2, elements 0 and 1 are handled and
            // the third ends the loop.
            if (count++ >= account::kMaxArenasPerReply) break;
            if (!account::ReadArena(element, arena.get())) continue;
            if (game_t* game = FindGame(arena->gameid)) {
                for (arena_t& slot : game->arenas) {
                    // An id of 0 or less marks a free slot. The arena takes the first one; when
                    // the table is full it is dropped, though its region is still recorded below.
                    if (slot.arenaid <= 0) {
                        std::memcpy(&slot, arena.get(), sizeof slot);
                        break;
                    }
                }
            }
            region_t region = account::ReadRegion(element);
            bool known = false;
            // Regions gather across replies and are matched by id alone, so the first version seen
            // stays. At 1023 entries one more is accepted, at 1024 a new one is ignored.
            for (const region_t* r : m_regions) known = known || r->regionid == region.regionid;
            if (!known && m_regions.size() < kMaxRegions) m_regions.push_back(new region_t(region));
        }
    }
    Announce(events::kArenaListOk, msg);
}

void CUser::on_user_info_on_arena(int, int ret, const char*, const rapidjson::Document& doc) {
    OnTokenRejected(ret);
    if (!Accepted(ret)) return;
    account::ArenaAccount a;
    // An accepted reply that carries no record is no news: keep the record and the avatar as they are.
    if (!account::ReadArenaAccount(doc, &a)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_self.accountid = m_userId;
    shell::CopyFixedText(m_self.accountname, m_userName.c_str());
    shell::CopyFixedText(m_self.nickname, a.nickname.c_str());
    shell::CopyFixedText(m_self.avatarurl, a.avatarUrl.c_str());
    m_headUrl = a.avatarUrl;
    m_self.skilllevel = a.skillLevel;
    m_self.totalwins = a.totalWins;
    m_self.maxcombo = a.maxCombo;
    m_self.todaycombo = a.todayCombo;
}

void CUser::on_arena_rules(int, int ret, const char* msg, const rapidjson::Document& doc) {
    OnTokenRejected(ret);
    if (!Accepted(ret)) {
        Announce(events::kArenaRulesFailed, msg);
        return;
    }
    // An accepted reply without its rules object carries no rules: the stored ones stay.
    const account::JsonValue* rule = account::ObjectMember(&doc, "arena_rule");
    if (!rule) {
        Announce(events::kArenaRulesFailed, msg);
        return;
    }
    bool stored = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (arena_t* arena = FindCurrentArena()) {
            account::ReadText(rule, "arena_rule", arena->rules);
            stored = true;
        }
    }
    if (stored) Announce(events::kArenaRulesOk, msg);
}

void CUser::on_game_rank(int, int ret, const char* msg, const rapidjson::Document& doc) {
    OnTokenRejected(ret);
    if (!Accepted(ret)) {
        Announce(events::kGameRankFailed, msg);
        return;
    }
    const account::JsonValue* totals = account::Member(&doc, "account_total_win");
    const account::JsonValue* wins = account::ArrayMember(totals, "total_wins");
    const account::JsonValue* combos = account::ArrayMember(totals, "max_combo_num");
    // The first win row names the game the rankings belong to, so without one there is nowhere to
    // store them. The combo list may be missing.
    if (!wins || wins->Empty()) {
        Announce(events::kGameRankFailed, msg);
        return;
    }
    // These rows start out uninitialised. The counters record how many were filled, and only that
    // many are copied into the game below.
    user_t winRows[kRankRows], comboRows[kRankRows];
    size_t winCount = 0, comboCount = 0;
    for (const account::JsonValue& e : wins->GetArray()) {
        if (winCount == kRankRows) break;
        account::ReadRankRow(e, &winRows[winCount++]);
    }
    if (combos) {
        for (const account::JsonValue& e : combos->GetArray()) {
            if (comboCount == kRankRows) break;
            account::ReadRankRow(e, &comboRows[comboCount++]);
        }
    }
    bool stored = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looked up when the reply arrives, since the catalogue may have changed after the request
        // was sent. If the game is gone, the request is announced as failed although the server
        // accepted it.
        if (game_t* game = FindGame(account::ReadInt(&(*wins)[0], "game_id"))) {
            std::memcpy(game->winrank, winRows, winCount * sizeof(user_t));
            std::memcpy(game->comborank, comboRows, comboCount * sizeof(user_t));
            stored = true;
        }
    }
    Announce(stored ? events::kGameRankOk : events::kGameRankFailed, msg);
}
