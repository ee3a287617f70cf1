/*
 * Turns HTTP requests under /control/ into changes to the World and into calls on the game,
 * publisher and RTMP hooks, so that server-side events can be produced on demand. install()
 * registers the routes; a POST body passes through jsonRoute first, so its handler starts with a
 * parsed JSON object, checks the members it needs, acts, and replies through answer(). Status 400
 * stands for an unusable body, 404 for a missing arena, account or hook, and 409 for an arena
 * without a battle. The hooks are read without a lock, so they have to be set before requests are
 * served.
 */
#include "Control.h"


#include <functional>

#include "HttpFront.h"
#include "Json.h"
#include "PadReport.h"
#include "World.h"

namespace sim {

namespace {

constexpr size_t kMaxText = 4000;
// The refusal text in PostComment spells this limit out as 1..64, so the two have to change
// together.
constexpr size_t kMaxComments = 64;
// Ten minutes. It bounds the publisher pause, the RTMP restart delay and the duration of datagram
// loss, and the refusal texts of those three routes repeat the number.
constexpr int kMaxPauseMs = 600000;

// Builds the common reply: "ret" is 0 for status 200 and otherwise repeats the status, so a 404
// gives {"ret":404,"msg":"..."}. Both msg and extra go in without escaping, so they must already
// be valid JSON text, and a non-empty extra has to begin with its own comma.
void answer(HttpResponse& res, int status, const std::string& msg, const std::string& extra = "") {
    res.status = status;
    std::string body = "{\"ret\":" + std::to_string(status == 200 ? 0 : status) + ",\"msg\":\"" + msg + "\"" +
                       extra + "}";
    res.set_content(body, "application/json");
}

using Handler = std::function<void(const rapidjson::Document&, HttpResponse&)>;

// Parses the body as a JSON object before the handler sees it.
HttpHandler jsonRoute(Handler h) {
    // The handler is captured by value because the returned function outlives this call and runs
    // once per request.
    return [h](const HttpRequest& req, HttpResponse& res) {
        rapidjson::Document doc;
        doc.Parse(req.body.c_str(), req.body.size());
        // An array or a bare number parses without error, so the object test is needed as well:
        // the handlers look up members by name, which RapidJSON allows on objects only.
        if (doc.HasParseError() || !doc.IsObject()) return answer(res, 400, "body is not a JSON object");
        h(doc, res);
    };
}

// Fills f from one entry of "fighters". Only a value that is not an object, or a device id without
// an account, makes it fail; the results of the number reads are ignored, so those members are
// optional.
bool readFighter(World& world, const rapidjson::Value& v, Fighter* f) {
    if (!v.IsObject()) return false;
    std::string device;
    if (jsonStr(v, "device_id", &device, 256)) {
        // The client's account is addressed by its device id; a test does not know its number.
        f->accountId = world.accountOfDevice(device);
        // A device id that was given but leads to no account refuses the fighter, instead of
        // falling back to account_id.
        if (f->accountId <= 0) return false;
    } else {
        jsonInt(v, "account_id", &f->accountId);
    }
    jsonInt(v, "state", &f->state);
    jsonInt(v, "rank", &f->rank);
    jsonInt(v, "total_wins", &f->totalWins);
    jsonInt(v, "support", &f->support);
    jsonInt(v, "cur_combo_num", &f->curCombo);
    return true;
}

// Adds a "pad" object to a fighter that lives in the document owning al. RapidJSON moves values on
// AddMember, so pad and the two arrays are empty afterwards and must be complete before they are
// added. The int() casts choose RapidJSON's number constructor for the small integer types.
void padJson(rapidjson::Value* fighter, const PadReport& r, rapidjson::Document::AllocatorType& al) {
    rapidjson::Value pad(rapidjson::kObjectType);
    pad.AddMember("count", static_cast<int64_t>(r.count), al);
    pad.AddMember("age_ms", static_cast<int64_t>(r.ageMs), al);
    pad.AddMember("buttons", int(r.last.buttons), al);
    pad.AddMember("left_trigger", int(r.last.leftTrigger), al);
    pad.AddMember("right_trigger", int(r.last.rightTrigger), al);
    pad.AddMember("lx", int(r.last.lx), al);
    pad.AddMember("ly", int(r.last.ly), al);
    pad.AddMember("rx", int(r.last.rx), al);
    pad.AddMember("ry", int(r.last.ry), al);
    pad.AddMember("controller", int(r.last.controller), al);
    rapidjson::Value recent(rapidjson::kArrayType);
    for (uint16_t b : r.recentButtons) recent.PushBack(int(b), al);
    pad.AddMember("recent_buttons", recent, al);
    rapidjson::Value controllers(rapidjson::kArrayType);
    for (uint16_t c : r.recentControllers) controllers.PushBack(int(c), al);
    pad.AddMember("recent_controllers", controllers, al);
    fighter->AddMember("pad", pad, al);
}

// The World's state with each running battle's fighters given "pad": what the game server received
// from them. Merged here so the World's lock is never held while a room's is taken.
std::string withPads(const std::string& state, const GamePadSource& source) {
    rapidjson::Document doc;
    doc.Parse(state.c_str(), state.size());
    rapidjson::Value* arenas = doc.IsObject() && doc.HasMember("arenas") ? &doc["arenas"] : nullptr;
    // Text that does not parse, or has no "arenas" array, is handed back unchanged, so the state
    // report still goes out without pads.
    if (!arenas || !arenas->IsArray()) return state;
    for (auto& a : arenas->GetArray()) {
        if (!a.IsObject() || !a.HasMember("id") || !a["id"].IsInt() || !a.HasMember("battle")) continue;
        rapidjson::Value& battle = a["battle"];
        BattlePads pads;
        // The state text was taken before the pads are fetched, so the arena may have moved on to
        // another battle in between. With battle 8 in the state and 9 in the pads the ids differ
        // and the fighters get no "pad", rather than the input of other players.
        if (!battle.IsObject() || !battle.HasMember("id") || !battle["id"].IsInt() ||
            !source.battlePads(a["id"].GetInt(), &pads) || pads.battleId != battle["id"].GetInt())
            continue;
        if (!battle.HasMember("fighters") || !battle["fighters"].IsArray()) continue;
        auto fighters = battle["fighters"].GetArray();
        // Position in the array is the slot number. The bound of 2 keeps the index within the two
        // slots, whatever the length of the array.
        for (rapidjson::SizeType i = 0; i < fighters.Size() && i < 2; ++i)
            if (fighters[i].IsObject()) padJson(&fighters[i], pads.slots[i], doc.GetAllocator());
    }
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    doc.Accept(w);
    return sb.GetString();
}

}  // namespace

// Keeps references only, so the World and the front must outlive this object.
Control::Control(World& world, HttpFront& front) : world_(world), front_(front) {}

// Call it after the setters and before the front serves. The registered functions capture this, so
// the Control object has to live as long as the front may call them. A new route needs a handler
// method and a row in the table that matches its signature.
void Control::install() {
    // The routes: a plain one sees the request; a JSON one sees its body parsed as an object (or
    // answers 400 itself).
    static const struct {
        const char* path;
        void (Control::*handle)(const HttpRequest&, HttpResponse&);
    } kGets[] = {
        {"/control/state", &Control::GetState},
        {"/control/collect", &Control::GetCollect},
        {"/control/game_loss", &Control::GetGameLoss},
        {"/control/fast_start", &Control::GetFastStart},
        {"/control/sync_check", &Control::GetSyncCheck},
    };
    static const struct {
        const char* path;
        void (Control::*handle)(const rapidjson::Document&, HttpResponse&);
    } kPosts[] = {
        {"/control/account", &Control::PostAccount},
        {"/control/arena", &Control::PostArena},
        {"/control/queue", &Control::PostQueue},
        {"/control/battle", &Control::PostBattle},
        {"/control/fighter", &Control::PostFighter},
        {"/control/phase", &Control::PostPhase},
        {"/control/end_battle", &Control::PostEndBattle},
        {"/control/comment", &Control::PostComment},
        {"/control/battle_result", &Control::PostBattleResult},
        {"/control/support_update", &Control::PostSupportUpdate},
        {"/control/refuse", &Control::PostRefuse},
        {"/control/web_failure", &Control::PostWebFailure},
        {"/control/update", &Control::PostUpdate},
        {"/control/live_drop", &Control::PostLiveDrop},
        {"/control/game", &Control::PostGame},
        {"/control/publisher", &Control::PostPublisher},
        {"/control/nginx", &Control::PostNginx},
        {"/control/game_loss", &Control::PostGameLoss},
        {"/control/fast_start", &Control::PostFastStart},
        {"/control/sync_check", &Control::PostSyncCheck},
    };
    // The member pointer is copied into the closure as h, since the loop variable r is gone by the
    // time a request arrives.
    for (const auto& r : kGets)
        front_.Get(r.path, [this, h = r.handle](const HttpRequest& req, HttpResponse& res) { (this->*h)(req, res); });
    // Same binding as for the GET routes, with jsonRoute in between, so that these handlers never
    // see a body that is not an object.
    for (const auto& r : kPosts)
        front_.Post(r.path, jsonRoute([this, h = r.handle](const rapidjson::Document& d, HttpResponse& res) { (this->*h)(d, res); }));
}

// GET /control/state
void Control::GetState(const HttpRequest&, HttpResponse& res) {
    // Without a pad source the World's text is sent as it is, with no second parse.
    res.set_content(padSource_ ? withPads(world_.stateJson(), *padSource_) : world_.stateJson(), "application/json");
}

// GET /control/collect
void Control::GetCollect(const HttpRequest&, HttpResponse& res) {
    rapidjson::StringBuffer sb;
    JsonWriter w(sb);
    w.StartObject();
    jsonKeyInt(w, "count", world_.collectCount());
    w.Key("recent");
    w.StartArray();
    // The length is passed along so that a stored body containing zero bytes is written whole
    // instead of ending at the first one.
    for (const std::string& b : world_.recentCollects()) w.String(b.c_str(), static_cast<rapidjson::SizeType>(b.size()));
    w.EndArray();
    w.EndObject();
    res.set_content(sb.GetString(), "application/json");
}

// POST /control/account
void Control::PostAccount(const rapidjson::Document& d, HttpResponse& res) {
    // Nickname and bot flag are optional: without them the account is created from an empty
    // nickname and as no bot.
    std::string nick;
    jsonStr(d, "nickname", &nick, kMaxNicknameBytes);
    bool bot = false;
    jsonBool(d, "bot", &bot);
    int id = world_.createAccount(nick, bot);
    Account acc;
    // The copy in acc is taken before the record is edited below. That is enough, because the
    // reply uses only its device id and token, which the edit does not touch.
    if (id <= 0 || !world_.account(id, &acc)) return answer(res, 500, "no account created");
    // Its record, so that a test can set up the rankings it expects.
    world_.editAccount(id, [&](Account& a) {
        jsonInt(d, "total_wins", &a.totalWins);
        jsonInt(d, "max_combo", &a.maxCombo);
    });
    answer(res, 200, "ok",
           ",\"id\":" + std::to_string(id) + ",\"device_id\":\"" + acc.deviceId + "\",\"token\":\"" + acc.token + "\"");
}

// POST /control/arena
void Control::PostArena(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0;
    if (!jsonInt(d, "arena_id", &id)) return answer(res, 400, "arena_id is missing");
    int status = -1;
    // The range is tested here, ahead of the edit, because the function passed to setArenaFields
    // cannot refuse. A status of 6 is answered with 400 and no field of the arena changes; a body
    // without a status skips the test.
    if (jsonInt(d, "status", &status) && (status < 0 || status > 5)) return answer(res, 400, "status is 0..5");
    // The members are read straight into the arena inside the World's call, so one request can
    // change several fields together. Their results are ignored, which makes each of them
    // optional.
    bool ok = world_.setArenaFields(id, [&](Arena& a) {
        jsonInt(d, "status", &a.status);
        jsonInt(d, "hot", &a.hot);
        jsonInt(d, "coin", &a.coin);
        jsonInt(d, "bitrate", &a.bitrate);
        jsonInt(d, "max_number", &a.maxNumber);
        jsonStr(d, "open_time", &a.openTime, 63);
        jsonStr(d, "close_time", &a.closeTime, 63);
        jsonStr(d, "rule", &a.rule, kMaxRuleBytes);
        jsonStr(d, "name", &a.name, 63);
    });
    ok ? answer(res, 200, "ok") : answer(res, 404, "no such arena");
}

// POST /control/queue
void Control::PostQueue(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0;
    const rapidjson::Value* q = jsonMember(d, "queue");
    if (!jsonInt(d, "arena_id", &id) || !q || !q->IsArray()) return answer(res, 400, "arena_id and queue are needed");
    std::vector<int> ids;
    for (const auto& e : q->GetArray()) {
        // Entries beyond the queue's limit are dropped without an error and are not checked
        // either.
        if (ids.size() >= kMaxQueue) break;
        if (e.IsInt()) {
            ids.push_back(e.GetInt());
        } else if (e.IsObject()) {
            std::string nick;
            jsonStr(e, "nickname", &nick, kMaxNicknameBytes);
            // An object entry stands for a new player, so a test can fill a queue without creating
            // accounts first. If no account comes back, the entry is left out.
            int created = world_.createAccount(nick, false);
            if (created > 0) ids.push_back(created);
        } else {
            return answer(res, 400, "queue entries are account ids or {nickname}");
        }
    }
    std::string list;
    // Ids 7 and 12 become "7,12". The reply returns this list so that the caller learns the ids of
    // accounts created above.
    for (int v : ids) list += (list.empty() ? "" : ",") + std::to_string(v);
    world_.setQueue(id, ids) ? answer(res, 200, "ok", ",\"queue\":[" + list + "]") : answer(res, 404, "no such arena");
}

// POST /control/battle
void Control::PostBattle(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0;
    if (!jsonInt(d, "arena_id", &id)) return answer(res, 400, "arena_id is missing");
    bool none = false;
    // "none": true removes the arena's battle by passing a null pointer. With "none": false the
    // request goes on and sets up a battle as if the member were absent.
    if (jsonBool(d, "none", &none) && none)
        return world_.setBattle(id, nullptr) ? answer(res, 200, "ok") : answer(res, 404, "no such arena");
    Battle b;
    jsonInt(d, "id", &b.id);
    jsonInt(d, "phase", &b.phase);
    const rapidjson::Value* fs = jsonMember(d, "fighters");
    if (fs && !fs->IsArray()) return answer(res, 400, "fighters is an array");
    if (fs) {
        size_t i = 0;
        for (const auto& f : fs->GetArray()) {
            // A battle has two slots, so further entries are ignored. Slots without an entry keep
            // the defaults of Battle.
            if (i >= 2) break;
            // The battle is still a local object here, so one bad fighter leaves the arena as it
            // was.
            if (!readFighter(world_, f, &b.fighters[i])) return answer(res, 400, "bad fighter");
            ++i;
        }
    }
    if (!world_.setBattle(id, &b)) return answer(res, 404, "no such arena");
    Arena a;
    // The id is read back from the arena, so the reply names the battle the arena holds now, also
    // when the body gave no id.
    world_.arena(id, &a);
    answer(res, 200, "ok", ",\"battle_id\":" + std::to_string(a.battle.id));
}

// POST /control/fighter
void Control::PostFighter(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0, slot = -1;
    // The slot indexes the fighters array below, so it must be 0 or 1. It starts at -1, which is
    // outside that range.
    if (!jsonInt(d, "arena_id", &id) || !jsonInt(d, "slot", &slot) || slot < 0 || slot > 1)
        return answer(res, 400, "arena_id and slot 0/1 are needed");
    // Tells two failures apart: setArenaFields returning false means an unknown arena (404), while
    // an arena found without a battle clears this flag from inside the edit (409).
    bool hadBattle = true;
    bool ok = world_.setArenaFields(id, [&](Arena& a) {
        if (!a.hasBattle) {
            hadBattle = false;
            return;
        }
        // Only the members present are meant to change; the fighter's account is not editable on
        // this route.
        Fighter& f = a.battle.fighters[slot];
        jsonInt(d, "state", &f.state);
        jsonInt(d, "rank", &f.rank);
        jsonInt(d, "total_wins", &f.totalWins);
        jsonInt(d, "support", &f.support);
        jsonInt(d, "cur_combo_num", &f.curCombo);
    });
    if (!ok) return answer(res, 404, "no such arena");
    hadBattle ? answer(res, 200, "ok") : answer(res, 409, "the arena has no battle");
}

// POST /control/phase
void Control::PostPhase(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0, phase = 0;
    Arena a;
    if (!jsonInt(d, "arena_id", &id) || !jsonInt(d, "phase", &phase)) return answer(res, 400, "arena_id and phase are needed");
    // An unknown arena and an arena without a battle get the same 409 here.
    if (!world_.arena(id, &a) || !a.hasBattle) return answer(res, 409, "the arena has no battle");
    // The arena was copied out, so the battle id goes along to say which battle the phase is meant
    // for.
    world_.setPhase(id, a.battle.id, phase);
    answer(res, 200, "ok");
}

// POST /control/end_battle
void Control::PostEndBattle(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0, winner = -1;
    std::string text = "The battle is over.";
    Arena a;
    if (!jsonInt(d, "arena_id", &id)) return answer(res, 400, "arena_id is missing");
    // Both members are optional: winner stays -1 and the text stays the default sentence above
    // when the body leaves them out.
    jsonInt(d, "winner", &winner);
    jsonStr(d, "text", &text, kMaxText);
    if (!world_.arena(id, &a) || !a.hasBattle) return answer(res, 409, "the arena has no battle");
    world_.endBattle(id, a.battle.id, winner, text);
    answer(res, 200, "ok");
}

// POST /control/comment
void Control::PostComment(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0;
    const rapidjson::Value* cs = jsonMember(d, "comments");
    if (!jsonInt(d, "arena_id", &id) || !cs || !cs->IsArray() || cs->Size() == 0 || cs->Size() > kMaxComments)
        return answer(res, 400, "arena_id and 1..64 comments are needed");
    LiveMessage m;
    // Type 12 carries comments, type 10 a result text and type 11 the support numbers a and b with
    // a text; the next two handlers build the others. All comments of one request travel in a
    // single message.
    m.type = 12;
    for (const auto& c : cs->GetArray()) {
        Comment k;
        // Broadcasting waits until the whole list has been read. If the third of three comments
        // has no text, the reply is 400 and the first two are not sent either.
        if (!jsonStr(c, "text", &k.text, kMaxCommentBytes)) return answer(res, 400, "a comment needs a text");
        jsonInt(c, "kind", &k.kind);
        jsonInt(c, "value", &k.value);
        jsonInt(c, "colour", &k.colour);
        m.comments.push_back(k);
    }
    world_.broadcast(id, m);
    answer(res, 200, "ok");
}

// POST /control/battle_result
void Control::PostBattleResult(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0;
    LiveMessage m;
    m.type = 10;
    if (!jsonInt(d, "arena_id", &id) || !jsonStr(d, "text", &m.text, kMaxText)) return answer(res, 400, "arena_id and text are needed");
    // The reply confirms that the message was handed to the World; it does not say how many
    // viewers received it.
    world_.broadcast(id, m);
    answer(res, 200, "ok");
}

// POST /control/support_update
void Control::PostSupportUpdate(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0;
    LiveMessage m;
    m.type = 11;
    if (!jsonInt(d, "arena_id", &id)) return answer(res, 400, "arena_id is missing");
    // The numbers and the text are optional; only the arena is required, so a test can send a bare
    // update.
    jsonInt(d, "a", &m.a);
    jsonStr(d, "text", &m.text, kMaxText);
    jsonInt(d, "b", &m.b);
    world_.broadcast(id, m);
    answer(res, 200, "ok");
}

// POST /control/refuse
void Control::PostRefuse(const rapidjson::Document& d, HttpResponse& res) {
    std::string name;
    LiveOp op;
    if (!jsonStr(d, "op", &name, 32) || !liveOpFromName(name, &op)) return answer(res, 400, "op is switch, join, leave or support");
    Refusal r;
    // Naming an op is enough to switch its refusal on; "on": false in the body switches it off
    // again.
    r.on = true;
    jsonBool(d, "on", &r.on);
    jsonInt(d, "code", &r.code);
    jsonStr(d, "msg", &r.msg, kMaxText);
    world_.setRefusal(op, r);
    answer(res, 200, "ok");
}

// POST /control/web_failure
void Control::PostWebFailure(const rapidjson::Document& d, HttpResponse& res) {
    std::string name, mode;
    WebOp op;
    if (!jsonStr(d, "op", &name, 64) || !webOpFromName(name, &op)) return answer(res, 400, "unknown op");
    if (!jsonStr(d, "mode", &mode, 32)) return answer(res, 400, "mode is missing");
    // Members missing from the body keep the defaults of WebFailure, and the range test below is
    // applied to the resulting values whichever mode was chosen.
    WebFailure f;
    if (mode == "none") f.mode = WebFailure::Mode::None;
    else if (mode == "status") f.mode = WebFailure::Mode::Status;
    else if (mode == "ret") f.mode = WebFailure::Mode::Ret;
    else if (mode == "not_json") f.mode = WebFailure::Mode::NotJson;
    else if (mode == "timeout") f.mode = WebFailure::Mode::Timeout;
    else return answer(res, 400, "mode is none, status, ret, not_json or timeout");
    jsonInt(d, "status", &f.status);
    jsonInt(d, "ret", &f.ret);
    jsonStr(d, "msg", &f.msg, kMaxText);
    jsonInt(d, "delay_ms", &f.delayMs);
    jsonInt(d, "count", &f.remaining);
    // Tested before the World is touched, so a delay_ms of 60001 gives 400 and the failure set
    // earlier for this op stays in force. A count of 0 is refused because it would leave no
    // request to fail.
    if (f.status < 100 || f.status > 599 || f.delayMs < 0 || f.delayMs > 60000 || f.remaining == 0)
        return answer(res, 400, "status 100..599, delay_ms 0..60000, count -1 or above 0");
    world_.setWebFailure(op, f);
    answer(res, 200, "ok");
}

// POST /control/update
void Control::PostUpdate(const rapidjson::Document& d, HttpResponse& res) {
    UpdateOffer o;
    // Posting an offer enables it unless the body says "enabled": false. The offer is built afresh
    // on each request, so members left out go back to their defaults instead of keeping earlier
    // values.
    o.enabled = true;
    jsonBool(d, "enabled", &o.enabled);
    long long v = 0;
    // Read through a long long of its own, so the default version survives when "ver" is absent.
    if (jsonInt64(d, "ver", &v)) o.version = v;
    jsonInt(d, "force_update", &o.forceUpdate);
    jsonStr(d, "name", &o.name, 259);
    jsonStr(d, "desc", &o.desc, 4000);
    jsonStr(d, "url", &o.url, 259);
    world_.setUpdateOffer(o);
    answer(res, 200, "ok");
}

// POST /control/live_drop
void Control::PostLiveDrop(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0;
    std::string device;
    // A device id takes precedence: account_id is looked at only when no device id could be read.
    if (jsonStr(d, "device_id", &device, 256)) id = world_.accountOfDevice(device);
    else jsonInt(d, "account_id", &id);
    if (id <= 0) return answer(res, 404, "no such account");
    // Without a dropper the request still succeeds and reports 0 closed sessions.
    int n = dropLive_ ? dropLive_(id) : 0;
    answer(res, 200, "ok", ",\"closed\":" + std::to_string(n));
}

// POST /control/game
void Control::PostGame(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0, slot = -1;
    std::string msg;
    if (!jsonInt(d, "arena_id", &id) || !jsonStr(d, "message", &msg, 32)) return answer(res, 400, "arena_id and message are needed");
    jsonInt(d, "slot", &slot);
    // Kicked, game_over and ended all become the kind Ended and differ only in the reason they
    // start with. The comma operator keeps kind and reason in one statement, so both belong to the
    // same branch.
    GameCommand c;
    if (msg == "rejected") c.kind = GameCommand::Kind::Rejected, c.reason = 1;
    else if (msg == "kicked") c.kind = GameCommand::Kind::Ended, c.reason = 4;
    else if (msg == "game_over") c.kind = GameCommand::Kind::Ended, c.reason = 9;
    else if (msg == "ended") c.kind = GameCommand::Kind::Ended;
    else if (msg == "statistics") c.kind = GameCommand::Kind::Statistics;
    else if (msg == "countdown") c.kind = GameCommand::Kind::Countdown;
    else if (msg == "drop") c.kind = GameCommand::Kind::Drop;
    else return answer(res, 400, "message is rejected, kicked, game_over, ended, statistics, countdown or drop");
    // Read after the message name, so it overrides the reason set above: "kicked" alone sends 4,
    // while "kicked" with "reason": 7 sends 7.
    jsonInt(d, "reason", &c.reason);
    jsonInt(d, "lag_ms", &c.lagMs);
    if (c.lagMs < 0 || c.lagMs > 10000) return answer(res, 400, "lag_ms is 0..10000");
    jsonInt(d, "start", &c.start);
    jsonInt(d, "count", &c.count);
    jsonInt(d, "red", &c.red);
    // A slot of -1, the default, addresses both fighters. With no sink set, nothing is sent and
    // the reply says 0 delivered.
    int delivered = gameSink_ ? gameSink_->injectGameCommand(id, slot, c) : 0;
    answer(res, 200, "ok", ",\"delivered\":" + std::to_string(delivered));
}

// POST /control/publisher: a pause, or the picture size from now on (both 0: the fight's own).
void Control::PostPublisher(const rapidjson::Document& d, HttpResponse& res) {
    int id = 0, ms = 0, width = 0, height = 0;
    if (!jsonInt(d, "arena_id", &id)) return answer(res, 400, "arena_id is needed");
    const bool pause = d.HasMember("pause_ms"), size = d.HasMember("width") || d.HasMember("height");
    // Equal flags mean that both kinds of request were given or neither. A body with pause_ms and
    // width compares true with true and is refused, as is one with only an arena_id.
    if (pause == size) return answer(res, 400, "pause_ms, or width and height, are needed");
    if (pause) {
        if (!jsonInt(d, "pause_ms", &ms)) return answer(res, 400, "pause_ms is a number");
        if (ms < 0 || ms > kMaxPauseMs) return answer(res, 400, "pause_ms is 0..600000");
        // The hook is tested first, since calling an empty std::function throws. A missing hook
        // and an arena without a running fight give the same answer.
        if (!pausePublisher_ || !pausePublisher_(id, ms)) return answer(res, 404, "no fight runs for that arena");
        return answer(res, 200, "ok");
    }
    if (!jsonInt(d, "width", &width) || !jsonInt(d, "height", &height)) return answer(res, 400, "width and height are numbers");
    const bool own = width == 0 && height == 0;
    // The lowest bit of width | height is set when either number is odd: 1280x720 passes, 1280x721
    // does not. The pair 0 and 0 skips these limits, but a single 0 falls below 16 and is refused.
    if (!own && (width < 16 || height < 16 || width > 1920 || height > 1080 || (width | height) & 1))
        return answer(res, 400, "width and height are even, 16..1920 and 16..1080 (both 0: the fight's own)");
    if (!sizePublisher_ || !sizePublisher_(id, width, height)) return answer(res, 404, "no fight runs for that arena");
    answer(res, 200, "ok");
}

// POST /control/nginx
void Control::PostNginx(const rapidjson::Document& d, HttpResponse& res) {
    int ms = 0;
    if (!jsonInt(d, "restart_delay_ms", &ms)) return answer(res, 400, "restart_delay_ms is needed");
    if (ms < 0 || ms > kMaxPauseMs) return answer(res, 400, "restart_delay_ms is 0..600000");
    // This hook returns nothing, so once it is set and the delay is in range the answer is 200.
    if (!holdNginx_) return answer(res, 404, "no RTMP server runs");
    holdNginx_(ms);
    answer(res, 200, "ok");
}

// POST /control/game_loss
void Control::PostGameLoss(const rapidjson::Document& d, HttpResponse& res) {
    int percent = 0, ms = 0;
    if (!jsonInt(d, "percent", &percent) || !jsonInt(d, "ms", &ms)) return answer(res, 400, "percent and ms are needed");
    if (percent < 0 || percent > 100 || ms < 0 || ms > kMaxPauseMs) return answer(res, 400, "percent is 0..100, ms 0..600000");
    bool both = false;
    // Read by hand so that a value of the wrong type is refused with 400 instead of being passed
    // over as if absent. Left out, the loss is not requested for both ways.
    if (d.HasMember("both")) {
        if (!d["both"].IsBool()) return answer(res, 400, "both is true or false");
        both = d["both"].GetBool();
    }
    // Testing one hook covers the report as well, because setDatagramLoss sets the two together;
    // whoever sets them must supply both.
    if (!setLoss_) return answer(res, 404, "no game server runs");
    setLoss_(percent, ms, both);
    // The report is taken after the change, so it describes the new setting. It consists of bare
    // JSON members, hence the comma here and the braces in GetGameLoss.
    answer(res, 200, "ok", "," + lossReport_());
}

// GET /control/game_loss
void Control::GetGameLoss(const HttpRequest&, HttpResponse& res) {
    if (!lossReport_) return answer(res, 404, "no game server runs");
    res.set_content("{" + lossReport_() + "}", "application/json");
}

// POST /control/fast_start
void Control::PostFastStart(const rapidjson::Document& d, HttpResponse& res) {
    // "on" is required here, unlike in PostRefuse, so an empty object does not switch anything.
    if (!d.HasMember("on") || !d["on"].IsBool()) return answer(res, 400, "on is true or false");
    if (!setFastStart_) return answer(res, 404, "no live side runs");
    setFastStart_(d["on"].GetBool());
    // Set and report come as a pair from setFastStart, and the report again holds bare members
    // that need a leading comma.
    answer(res, 200, "ok", "," + fastStartReport_());
}

// GET /control/fast_start
void Control::GetFastStart(const HttpRequest&, HttpResponse& res) {
    if (!fastStartReport_) return answer(res, 404, "no live side runs");
    res.set_content("{" + fastStartReport_() + "}", "application/json");
}

// POST /control/sync_check
void Control::PostSyncCheck(const rapidjson::Document& d, HttpResponse& res) {
    if (!d.HasMember("on") || !d["on"].IsBool()) return answer(res, 400, "on is true or false");
    if (!setSyncCheck_) return answer(res, 404, "no game runs");
    setSyncCheck_(d["on"].GetBool());
    // The reply asks the getter instead of echoing the request. It returns a plain bool, so the
    // JSON member is written here; starting from a std::string is what makes + join the literals.
    answer(res, 200, "ok", std::string(",\"on\":") + (syncCheckOn_() ? "true" : "false"));
}

// GET /control/sync_check
void Control::GetSyncCheck(const HttpRequest&, HttpResponse& res) {
    // Tests the getter, as that is the hook called here; PostSyncCheck tests the setter that is
    // set along with it.
    if (!syncCheckOn_) return answer(res, 404, "no game runs");
    res.set_content(std::string("{\"on\":") + (syncCheckOn_() ? "true" : "false") + "}", "application/json");
}

}  // namespace sim
