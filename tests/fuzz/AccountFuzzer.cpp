// libFuzzer target: the account model's web reply handlers and its live-server notifications,
// driven as the HTTP client and the connection drive them.
//
// Once per process the model is logged in against an in-process live server and has game 1,
// arena 1 selected, so that the handlers and the arena messages reach every branch. Each input
// then resets the catalogue to that one game and arena and is read as records: u8 kind, u16
// length, body. Kinds 0-6 (bits 0-2) are replies to the seven web operations (bits 3-4: HTTP 200,
// 200, 500 or no reply), kind 7 a NOTIFY payload of the live-server protocol delivered as the
// connection delivers it; bits 5-7 all set make it a reply with an unknown tag. After each record
// the main thread's queue is run and the current arena checked; after the input, every record the
// model hands out (texts terminated, counts in range).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <rapidjson/document.h>

#include "AlsRecords.h"
#include "Check.h"
#include "User.h"
#include "WebClient.h"
#include "als/AlsCodec.h"
#include "base/Director.h"
#include "base/EventCustom.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "server/AlsServer.h"
#include "storage/UserDefault.h"

namespace {

using fuzz::Check;

template <size_t N>
void CheckText(const char (&text)[N]) {
    Check(std::memchr(text, '\0', N) != nullptr);
}

void CheckUser(const user_t& u) {
    CheckText(u.accountname);
    CheckText(u.nickname);
    CheckText(u.avatarurl);
}

void CheckArena(const arena_t& a) {
    CheckText(a.arenaname);
    CheckText(a.arenapicurl);
    CheckText(a.rules);
    CheckText(a.gsip);
    CheckText(a.fluentliveurl);
    CheckText(a.liveurl);
    CheckText(a.hdliveurl);
    CheckText(a.opentime);
    CheckText(a.closetime);
    CheckText(a.nettestip);
    CheckText(a.stsip);
    for (const user_t& u : a.players) CheckUser(u);
    for (const user_t& u : a.queue) CheckUser(u);
}

// Accepts every hello and every arena switch.
class Server : public Ostrel::server::I_AlsServerHandler {
public:
    int OnHello(const Ostrel::server::AlsClientInfo&, std::string*) override { return 0; }
    Ostrel::als_result_t OnSwitchArena(Ostrel::server::AlsSessionId, int32_t) override { return {}; }
    void OnJoinQueue(Ostrel::server::AlsSessionId) override {}
    void OnLeaveQueue(Ostrel::server::AlsSessionId) override {}
    void OnQuitArena(Ostrel::server::AlsSessionId) override {}
    void OnSupport(Ostrel::server::AlsSessionId, int32_t) override {}
    void OnComment(Ostrel::server::AlsSessionId, int32_t, int32_t, const std::string&) override {}
    void OnSessionClosed(Ostrel::server::AlsSessionId) override {}
};

// The model; a login reply that names a live server is applied without it, so that no input
// makes the model connect anywhere (the connection's own input is the live-server target's).
class FuzzUser : public CUser {
public:
    bool allowConnect = true;
    int logins = 0;  // login replies handled; each ends in "login_ok" or "login_failed"
    void on_login(int status, int ret, const char* msg, const rapidjson::Document& doc) override {
        ++logins;
        if (allowConnect) {
            CUser::on_login(status, ret, msg, doc);
            return;
        }
        rapidjson::Document copy;
        copy.CopyFrom(doc, copy.GetAllocator());
        if (copy.IsObject() && copy.HasMember("device") && copy["device"].IsObject())
            copy["device"].RemoveMember("als");
        CUser::on_login(status, ret, msg, copy);
    }
};

const char* const kTags[] = {"login",           "set_nick_name",          "get_game_list",
                             "get_arena_list",  "get_user_info_on_arena", "get_arena_rules",
                             "get_game_rank"};

// Announcements of the web replies: the payload is null or a text.
const char* const kWebEvents[] = {"login_ok",          "login_failed",    "setnickname_ok", "setnickname_fail",
                                  "gamelist_ok",       "gamelist_failed", "arenalist_ok",   "arenalist_failed",
                                  "arenarules_ok",     "arenarules_failed", "gamerank_ok",  "gamerank_failed"};

FuzzUser* g_user = nullptr;
account::WebClient* g_web = nullptr;  // routes replies to g_user as the model's own client does
Server g_handler;
Ostrel::server::AlsServer* g_server = nullptr;
int g_loginOutcomes = 0;  // "login_ok" and "login_failed" announced

void RunMainThread() { engine::Director::getInstance()->getScheduler()->runFunctionsInMainThread(); }

// status 0: the transfer failed (no reply).
void Reply(const char* tag, long status, const std::string& body) {
    engine::HttpRequest* request = new engine::HttpRequest();
    request->setTag(tag);
    engine::HttpResponse* response = new engine::HttpResponse(request);
    request->release();
    response->setSucceed(status != 0);
    response->setResponseCode(status == 0 ? -1 : status);
    response->responseData().assign(body.begin(), body.end());
    g_web->onHttpRequestCompleted(response);
    response->release();
}

void Notify(const uint8_t* p, size_t n) {
    Ostrel::als::Notification m;
    if (!Ostrel::als::DecodeNotification(p, n, &m)) return;
    switch (m.type) {
        case 1: case 2: case 4: case 6: case 7: case 8: g_user->OnPostMessage(m.type, &m.result); break;
        case 3: case 5: g_user->OnPostMessage(m.type, nullptr); break;
        case 9: case 10: g_user->OnPostMessage(m.type, &m.text); break;
        case 11: g_user->OnPostMessage(m.type, &m.support); break;
        case 12: g_user->OnPostMessage(m.type, &m.comments); break;
        default: break;
    }
}

void CheckModel() {
    user_t self;
    Check(g_user->GetUserSelfInfo(&self));
    CheckUser(self);
    game_t* game = new game_t();
    const int games = g_user->GetGameCount();
    Check(games >= 0);
    for (int i = 0; i < games; ++i) {
        Check(g_user->GetGameAtIndex(i, game));
        CheckText(game->gamename);
        CheckText(game->gamepicurl);
        CheckText(game->bgpicurl);
        for (const arena_t& a : game->arenas) CheckArena(a);
        for (const user_t& u : game->winrank) CheckUser(u);
        for (const user_t& u : game->comborank) CheckUser(u);
    }
    Check(!g_user->GetGameAtIndex(games, game));
    delete game;
    region_t region;
    const int regions = g_user->GetRegionCount();
    Check(regions >= 0 && regions <= 1024);
    for (int i = 0; i < regions; ++i) {
        Check(g_user->GetRegionAtIndex(i, &region));
        CheckText(region.regionname);
    }
    arena_t* arena = new arena_t();
    if (g_user->GetUserArenaInfo(arena)) CheckArena(*arena);
    delete arena;
    char buffer[128];
    if (g_user->GetLoginToken(buffer)) Check(std::memchr(buffer, '\0', sizeof buffer) != nullptr);
}

const char kGames[] = R"({"ret":0,"msg":"","games":[{"game_id":1,"game_status":1,"game_name":"g"}]})";
const char kArenas[] = R"({"ret":0,"msg":"","arenas":[{"id":1,"game_id":1,"region_id":1,"arena_name":"a"}]})";

// Waits on the main thread until `done` holds or a generous deadline passes.
template <typename Pred>
bool PumpUntil(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        RunMainThread();
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return done();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char dir[] = "/tmp/account_fuzz_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::atexit([] { std::filesystem::remove_all(dir); });
    engine::UserDefault::setDataDirectory(dir);
    // Requests the model sends on its own go to a port where nothing answers.
    account::WebClient::SetEndpoint("http://127.0.0.1:9/api");

    g_server = new Ostrel::server::AlsServer();
    if (!g_server->Start(Ostrel::server::AlsServer::Options(), &g_handler)) std::abort();
    g_user = new FuzzUser();
    g_web = new account::WebClient(g_user);

    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    static std::set<std::string> seen;
    for (const char* name : kWebEvents) {
        dispatcher->addCustomEventListener(name, [](engine::EventCustom* e) {
            seen.insert(e->getEventName());
            if (e->getEventName().rfind("login_", 0) == 0) ++g_loginOutcomes;
            // A text handed out as the payload must be readable to its end.
            if (e->getUserData()) (void)std::strlen(static_cast<const char*>(e->getUserData()));
        });
    }

    const std::string login = R"({"ret":0,"msg":"","device":{"login_token":"t","als":{"host":"127.0.0.1","port":)" +
                              std::to_string(g_server->Port()) + R"(}},"account":{"id":42,"nickname":"n"}})";
    Reply("login", 200, login);
    if (!PumpUntil([] { return g_user->IsLogin(); })) std::abort();
    Reply("get_game_list", 200, kGames);
    Reply("get_arena_list", 200, kArenas);
    if (!g_user->SetUserGameId(1) || !g_user->SetUserArenaId(1)) std::abort();
    // The selection sent three requests to the silent endpoint: let their failures arrive now
    // rather than in the middle of an input.
    PumpUntil([] { return seen.count("gamelist_failed") && seen.count("arenarules_failed") && seen.count("gamerank_failed"); });
    g_user->allowConnect = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reply("get_game_list", 200, kGames);
    Reply("get_arena_list", 200, kArenas);
    RunMainThread();
    size_t pos = 0;
    while (size - pos >= 3) {
        const uint8_t kind = data[pos];
        const size_t n = (size_t(data[pos + 1]) << 8) | data[pos + 2];
        pos += 3;
        if (size - pos < n) break;
        const std::string body(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        const int op = kind & 7;
        static const long kStatus[] = {200, 200, 500, 0};
        const long status = kStatus[(kind >> 3) & 3];
        if ((kind >> 5) == 7)
            Reply("bogus", status, body);
        else if (op == 7)
            Notify(reinterpret_cast<const uint8_t*>(body.data()), body.size());
        else
            Reply(kTags[op], status, body);
        RunMainThread();
        // The live-server start of a login runs on a worker: wait for its outcome, so that it is
        // applied within this input.
        if (!PumpUntil([] { return g_loginOutcomes == g_user->logins; })) fuzz::Fail();
        arena_t* arena = new arena_t();
        if (g_user->GetUserArenaInfo(arena)) CheckArena(*arena);
        delete arena;
    }
    CheckModel();
    return 0;
}
