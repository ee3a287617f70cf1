/*
 * Turns HTTP requests into calls on the World and writes the results back as JSON. install
 * registers the routes; a request to /api goes through Serve, which picks a table row by "m" and
 * "a", applies a failure set for that operation, checks the login where the row asks for it and
 * then calls the row's handler. Handlers read their parameters with param and intParam and answer
 * through reply or replyOk. The class keeps only references, so the World, the pictures and the
 * front must outlive it.
 */
#include "WebApi.h"


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "HttpFront.h"
#include "Json.h"
#include "Log.h"
#include "Pictures.h"
#include "World.h"

namespace sim {

namespace {

// Limits one parameter's value, not its name or the request as a whole: 256 bytes pass, 257 are
// refused by Serve.
constexpr size_t kMaxParamBytes = 256;


// A missing parameter and an empty one both come back as an empty string, so callers cannot tell
// them apart.
std::string param(const HttpRequest& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Strict decimal; false for anything else (empty, junk after the digits, out of range).
bool intParam(const HttpRequest& req, const char* name, long long* out) {
    // *out is written only on success, so a caller that presets a default may ignore the result,
    // as ClientVer and Login do.
    std::string v = param(req, name);
    // Twenty characters are enough for the smallest long long, -9223372036854775808: a sign and 19
    // digits.
    if (v.empty() || v.size() > 20) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    // The end pointer must have reached the terminator: "12x" stops at the x and is refused, "12"
    // passes.
    if (errno != 0 || *end != '\0') return false;
    *out = n;
    return true;
}

// The status is HTTP's own; the result of the operation travels as "ret" in the body. A refusal by
// a handler, such as an unknown arena, therefore still goes out with status 200.
void reply(HttpResponse& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

// Every answer is one object that starts with "ret" and "msg"; `fields` writes the rest.
template <class Fields>
std::string envelope(int ret, const std::string& msg, Fields&& fields) {
    // The callback runs between the two common keys and the closing of the object, so it must
    // write whole key and value pairs and close whatever it opens.
    rapidjson::StringBuffer sb;
    JsonWriter w(sb);
    w.StartObject();
    jsonKeyInt(w, "ret", ret);
    jsonKeyStr(w, "msg", msg);
    fields(w);
    w.EndObject();
    // The text is copied into the returned string before the buffer goes out of scope.
    return sb.GetString();
}

std::string retOnly(int ret, const std::string& msg) {
    return envelope(ret, msg, [](JsonWriter&) {});
}

// A successful answer (ret 0) with the operation's own fields.
template <class Fields>
void replyOk(HttpResponse& res, const std::string& msg, Fields&& fields) {
    // The callback has run by the time this returns, so a handler's lambda may capture its locals
    // by reference.
    reply(res, 200, envelope(0, msg, fields));
}

void writeVersion(JsonWriter& w, long long ver, const std::string& name, const std::string& desc,
                  const std::string& url, int force) {
    w.StartObject();
    jsonKeyInt(w, "ver", ver);
    jsonKeyStr(w, "name", name);
    jsonKeyStr(w, "desc", desc);
    jsonKeyStr(w, "url", url);
    jsonKeyInt(w, "force_update", force);
    w.EndObject();
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// C++ runs the initialisation of a local static once, even when several threads ask for it
// together.
const std::string& ClientPackage() {
    static const std::string package = [] {
        std::string p = "Zarno game client package (simulator stand-in)\n";
        uint32_t x = 0x2545F491u;
        // Each pass adds one byte, so the size ends at exactly 16384 with the text line included.
        while (p.size() < 16384) {
            // A xorshift step. The fixed start value makes the sequence repeatable; it must not be
            // zero, because zero shifts and xors to zero again. The unsigned type simply drops the
            // bits shifted out on the left.
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            p.push_back(char(x & 0xFF));
        }
        return p;
    }();
    return package;
}

WebApi::WebApi(World& world, const PictureStore& pictures, HttpFront& front)
    : world_(world), pictures_(pictures), front_(front) {}

// The handlers capture this, so the object must live as long as the front can still call them.
void WebApi::install() {
    HttpFront& s = front_;

    s.Get("/api", [this](const HttpRequest& req, HttpResponse& res) { Serve(req, res); });

    s.Post("/collect", [this](const HttpRequest& req, HttpResponse& res) {
        world_.countCollect(req.body);
        res.status = 200;
        res.set_content("", "text/plain");
    });

    // The game client package the more-games screen offers: a stand-in of fixed content.
    s.Get(kClientPackagePath, [this](const HttpRequest&, HttpResponse& res) {
        world_.countPackageDownload();
        res.status = 200;
        res.set_content(ClientPackage(), "application/vnd.android.package-archive");
    });

    // The captured part is the key in the picture store: /pic/arena/101.png looks up
    // "arena/101.png", the same path that ArenaList hands to World::pictureUrl.
    s.Get(R"(/pic/([a-z]+/[0-9]+\.png))", [this](const HttpRequest& req, HttpResponse& res) {
        const std::string* png = pictures_.find(req.matches[1]);
        if (!png) {
            res.status = 404;
            res.set_content("no such picture", "text/plain");
            return;
        }
        res.status = 200;
        res.set_content(*png, "image/png");
    });
}

// The order of the checks matters. An unknown operation or an overlong parameter is turned away
// before takeWebFailure, so it does not use up a failure that was set for a proper request. The
// failure comes before the login check, so it shows even without a valid token.
void WebApi::Serve(const HttpRequest& req, HttpResponse& res) {
    // The operations by module and action; all but the update check and the login need the token of
    // the device's latest login.
    static const struct {
        const char* m;
        const char* a;
        WebOp op;
        bool needsLogin;
        // One signature for all handlers lets a row name any of them; a handler that has no use
        // for the request or the account leaves that argument unnamed.
        void (WebApi::*handle)(const HttpRequest&, HttpResponse&, const Account&);
    } kRoutes[] = {
        {"Anony", "client_ver", WebOp::ClientVer, false, &WebApi::ClientVer},
        {"Client", "device_login", WebOp::Login, false, &WebApi::Login},
        {"Client", "modify_nick_name", WebOp::SetNickName, true, &WebApi::SetNickName},
        {"Arena", "arena_game_list", WebOp::GameList, true, &WebApi::GameList},
        {"Arena", "arena_list", WebOp::ArenaList, true, &WebApi::ArenaList},
        {"Arena", "arena_account", WebOp::ArenaAccount, true, &WebApi::ArenaAccount},
        {"Arena", "get_arena_rule", WebOp::ArenaRule, true, &WebApi::ArenaRule},
        {"Arena", "get_account_rank", WebOp::GameRank, true, &WebApi::GameRank},
    };
    std::string m = param(req, "m"), a = param(req, "a");
    const auto* route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                     [&](const auto& r) { return m == r.m && a == r.a; });
    if (route == std::end(kRoutes)) return reply(res, 404, retOnly(404, "unknown operation"));
    // Every parameter is measured, including those the operation does not read.
    for (const auto& p : req.params)
        if (p.second.size() > kMaxParamBytes) return reply(res, 400, retOnly(400, "parameter too long"));

    WebFailure f = world_.takeWebFailure(route->op);
    if (f.mode != WebFailure::Mode::None) logLine("web api: %s/%s fails as asked", m.c_str(), a.c_str());
    // Status, Ret and NotJson answer at once and the handler is not run, so the operation has no
    // effect on the World. Timeout only delays: it leaves the switch and goes on to the login
    // check and the handler.
    switch (f.mode) {
    case WebFailure::Mode::Status: return reply(res, f.status, retOnly(-1, f.msg));
    case WebFailure::Mode::Ret: return reply(res, 200, retOnly(f.ret, f.msg));
    case WebFailure::Mode::NotJson:
        res.status = 200;
        res.set_content("<html><body>gateway says hello</body></html>", "text/html");
        return;
    case WebFailure::Mode::Timeout:
        // A false result means the front began to stop during the wait; the request then ends with
        // 503 and does not run the operation.
        if (!front_.sleepUnlessStopping(f.delayMs)) return reply(res, 503, retOnly(-1, "stopping"));
        break;  // a late but otherwise normal answer
    case WebFailure::Mode::None: break;
    }

    // Stays empty for the operations without login, since the && below then skips checkToken;
    // otherwise checkToken fills it.
    Account acc;
    if (route->needsLogin && !world_.checkToken(param(req, "deviceid"), param(req, "logintoken"), &acc))
        return reply(res, 200, retOnly(401, "login token is not valid"));
    (this->*route->handle)(req, res, acc);
}

void WebApi::ClientVer(const HttpRequest& req, HttpResponse& res, const Account&) {
    long long ver = 0;
    intParam(req, "ver", &ver);
    UpdateOffer offer = world_.updateOffer();
    return replyOk(res, "ok", [&](JsonWriter& w) {
        w.Key("ver");
        w.StartObject();
        w.Key("current");
        writeVersion(w, ver, "installed", "", "", 0);
        w.Key("latest");
        // Without an offer the client's own number is sent back as the latest: "ver" 12 gives 12
        // in both places, so nothing looks newer. A missing or malformed "ver" counts as 0.
        if (offer.enabled)
            writeVersion(w, offer.version, offer.name, offer.desc, offer.url, offer.forceUpdate);
        else
            writeVersion(w, ver, "installed", "", "", 0);
        w.EndObject();
    });
}

void WebApi::Login(const HttpRequest& req, HttpResponse& res, const Account&) {
    const std::string deviceId = param(req, "deviceid");
    long long autoNew = 0;
    // Only the value 1 asks for a new account; a missing or malformed parameter leaves 0, and an
    // unknown device is then refused with ret 3.
    intParam(req, "autonewacc", &autoNew);
    LoginReply login;
    if (deviceId.empty()) return reply(res, 200, retOnly(2, "device id is missing"));
    if (!world_.login(deviceId, autoNew == 1, &login)) return reply(res, 200, retOnly(3, "no such account"));
    Endpoints ep = world_.endpoints();
    // Refers into login, which lives until the answer has been written.
    const Account& acc = login.account;
    return replyOk(res, login.created ? "account created" : "welcome back", [&](JsonWriter& w) {
        w.Key("device");
        w.StartObject();
        jsonKeyStr(w, "login_token", acc.token);
        w.Key("als");
        w.StartObject();
        jsonKeyStr(w, "host", ep.host);
        jsonKeyInt(w, "port", ep.als);
        w.EndObject();
        w.EndObject();
        w.Key("account");
        w.StartObject();
        jsonKeyInt(w, "id", acc.id);
        jsonKeyStr(w, "nickname", acc.nickname);
        jsonKeyStr(w, "avatar", acc.avatar);
        jsonKeyStr(w, "email", acc.email);
        jsonKeyStr(w, "phone", acc.phone);
        jsonKeyInt(w, "gift_coin", acc.giftCoin);
        jsonKeyInt(w, "bought_coin", acc.boughtCoin);
        jsonKeyInt(w, "level", acc.level);
        jsonKeyInt(w, "exp", acc.exp);
        jsonKeyInt(w, "curr_lvl_exp", acc.currLvlExp);
        jsonKeyInt(w, "next_lvl_exp", acc.nextLvlExp);
        w.EndObject();
    });
}

// The account id comes from the token check and not from the request, so the name changed is that
// of the logged-in account. When the World refuses the name, its message is passed on with ret 10.
void WebApi::SetNickName(const HttpRequest& req, HttpResponse& res, const Account& acc) {
    std::string error;
    if (!world_.setNickname(acc.id, param(req, "nick_name"), &error)) return reply(res, 200, retOnly(10, error));
    return reply(res, 200, retOnly(0, "nickname changed"));
}

void WebApi::GameList(const HttpRequest&, HttpResponse& res, const Account&) {
    return replyOk(res, "ok", [&](JsonWriter& w) {
        w.Key("games");
        w.StartArray();
        // games() returns a copy, so the World's lock is not held during the loop and pictureUrl
        // can take it for each picture. The paths come from the id: game 1 gives "game/1.png" and
        // "bg/1.png".
        for (const Game& g : world_.games()) {
            w.StartObject();
            jsonKeyInt(w, "game_id", g.id);
            jsonKeyInt(w, "game_status", g.status);
            jsonKeyStr(w, "game_name", g.name);
            jsonKeyStr(w, "game_pic", world_.pictureUrl("game/" + std::to_string(g.id) + ".png"));
            jsonKeyStr(w, "bg_pic", world_.pictureUrl("bg/" + std::to_string(g.id) + ".png"));
            w.EndObject();
        }
        w.EndArray();
    });
}

void WebApi::ArenaList(const HttpRequest& req, HttpResponse& res, const Account&) {
    long long gameId = 0;
    // Only a missing or malformed number is refused here; a game for which the World returns no
    // arenas gets ret 0 and an empty array.
    if (!intParam(req, "gameid", &gameId)) return reply(res, 200, retOnly(400, "gameid is missing"));
    Endpoints ep = world_.endpoints();
    return replyOk(res, "ok", [&](JsonWriter& w) {
        w.Key("arenas");
        w.StartArray();
        for (const Arena& a : world_.arenas(static_cast<int>(gameId))) {
            // One stream serves an arena, so the three live keys below carry the same address.
            std::string live = world_.liveUrl(a.id);
            w.StartObject();
            jsonKeyInt(w, "id", a.id);
            jsonKeyInt(w, "game_id", a.gameId);
            jsonKeyInt(w, "region_id", a.regionId);
            jsonKeyStr(w, "region_name", a.regionName);
            jsonKeyStr(w, "arena_name", a.name);
            jsonKeyStr(w, "arena_pic", world_.pictureUrl("arena/" + std::to_string(a.id) + ".png"));
            jsonKeyInt(w, "min_skill_level", a.minSkill);
            jsonKeyInt(w, "coin", a.coin);
            jsonKeyInt(w, "max_number", a.maxNumber);
            jsonKeyStr(w, "fluent_live_url", live);
            jsonKeyStr(w, "live_url", live);
            jsonKeyStr(w, "hd_live_url", live);
            jsonKeyStr(w, "open_time", a.openTime);
            jsonKeyStr(w, "close_time", a.closeTime);
            jsonKeyStr(w, "nettest_ip", ep.host);
            jsonKeyInt(w, "nettest_port", ep.gsTcp);
            jsonKeyInt(w, "status", a.status);
            jsonKeyInt(w, "hot", a.hot);
            // These figures are constants; no measurement is made for the answer.
            w.Key("nettest");
            w.StartObject();
            jsonKeyStr(w, "stsip", ep.host);
            jsonKeyInt(w, "ping", 2);
            jsonKeyInt(w, "kbps", 100000);
            jsonKeyInt(w, "create_time", 0);
            w.EndObject();
            w.EndObject();
        }
        w.EndArray();
    });
}

// Uses the copy of the account that Serve received from the token check, so no second lookup is
// needed.
void WebApi::ArenaAccount(const HttpRequest&, HttpResponse& res, const Account& acc) {
    return replyOk(res, "ok", [&](JsonWriter& w) {
        w.Key("arena_account");
        w.StartObject();
        jsonKeyStr(w, "nickname", acc.nickname);
        jsonKeyStr(w, "avatar", acc.avatar);
        jsonKeyInt(w, "skill_level", acc.skillLevel);
        jsonKeyInt(w, "total_wins", acc.totalWins);
        jsonKeyInt(w, "max_combo_num", acc.maxCombo);
        jsonKeyInt(w, "today_combo_num", acc.todayCombo);
        w.EndObject();
    });
}

void WebApi::ArenaRule(const HttpRequest& req, HttpResponse& res, const Account&) {
    long long arenaId = 0;
    Arena arena;
    // The tests run left to right, so the range is checked before the number is narrowed to int.
    // Without it 4294967397 would become 101 in a 32-bit int and find a real arena.
    if (!intParam(req, "arenaid", &arenaId) || arenaId <= 0 || arenaId > 1000000 ||
        !world_.arena(static_cast<int>(arenaId), &arena))
        return reply(res, 200, retOnly(404, "no such arena"));
    return replyOk(res, "ok", [&](JsonWriter& w) {
        w.Key("arena_rule");
        w.StartObject();
        jsonKeyStr(w, "arena_rule", arena.rule);
        w.EndObject();
    });
}

void WebApi::GameRank(const HttpRequest& req, HttpResponse& res, const Account&) {
    long long gameId = 0;
    if (!intParam(req, "game_id", &gameId)) return reply(res, 200, retOnly(400, "game_id is missing"));
    return replyOk(res, "ok", [&](JsonWriter& w) {
        w.Key("account_total_win");
        w.StartObject();
        // Pass 0 ranks by wins and pass 1 by longest combo, up to ten rows each. An account can be
        // in both lists, and a row carries both numbers whichever list it is in.
        for (int byCombo = 0; byCombo < 2; ++byCombo) {
            w.Key(byCombo ? "max_combo_num" : "total_wins");
            w.StartArray();
            for (const Account& r : world_.ranking(static_cast<int>(gameId), byCombo != 0, 10)) {
                w.StartObject();
                jsonKeyInt(w, "game_id", gameId);
                jsonKeyInt(w, "account_id", r.id);
                jsonKeyStr(w, "account_name", r.nickname);
                jsonKeyStr(w, "avatar", r.avatar);
                jsonKeyInt(w, "total_wins", r.totalWins);
                jsonKeyInt(w, "max_combo_num", r.maxCombo);
                w.EndObject();
            }
            w.EndArray();
        }
        w.EndObject();
    });
}

}  // namespace sim
