// The arena live server's logic: snapshots, queue, battles, refusals, support and comment fan-out,
// driven through the hub as the transport would and through the control interface.
#include <mutex>

#include "LiveHub.h"
#include "SimFixture.h"

namespace simtest {
namespace {

// Exercises the live server's hub in-process, without sockets: a test calls a hub operation or a
// control command, then looks at what each viewer's link was sent. FakeLink takes the place of the
// transport's link and stores messages under a mutex. viewer() logs a device in, attaches a link
// and enters an arena. The numbers given to take() are message types; arena state comes as JSON in
// type 9, and the last one stored is the newest state. Tests read right after the call without
// waiting, so delivery has to be done when the call returns.
struct FakeLink : sim::ViewerLink {
    std::mutex mu;
    std::vector<sim::LiveMessage> got;
    void send(const sim::LiveMessage& m) override {
        std::lock_guard<std::mutex> lock(mu);
        got.push_back(m);
    }
    // Returns copies in order of arrival and removes nothing, so counts grow until clear(). Two
    // messages of type 8 with no clear() between them give sizes 1 and then 2.
    std::vector<sim::LiveMessage> take(int type) {
        std::lock_guard<std::mutex> lock(mu);
        std::vector<sim::LiveMessage> out;
        for (auto& m : got)
            if (m.type == type) out.push_back(m);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mu);
        got.clear();
    }
};

// Text that is not valid JSON leaves the document null, so test IsObject() before indexing when
// unsure.
rapidjson::Document parse(const std::string& s) {
    rapidjson::Document d;
    d.Parse(s.c_str());
    return d;
}

class LiveHubTest : public SimFixture {
protected:
    // With no delay the snapshot is in the link when switchArena returns; the tests count it at
    // once and would miss a later one.
    void adjust(sim::Options& o) override { o.snapshotDelayMs = 0; }
    void SetUp() override {
        // The base goes first because the next line reaches through sim_.
        SimFixture::SetUp();
        hub_ = &sim_->liveHub();
    }
    // A logged-in viewer attached to the hub and watching arena 101.
    struct V {
        // Held by the test as well, so the stored messages stay readable after the viewer is
        // detached.
        std::shared_ptr<FakeLink> link;
        int handle = 0;
        int id = 0;
    };
    // Login comes first: it yields the token that checkLogin wants, and the account id is looked
    // up afterwards. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    V viewer(const std::string& device, int arena = 101) {
        V v;
        std::string token = login(device);
        v.id = world().accountOfDevice(device);
        EXPECT_TRUE(hub_->checkLogin(v.id, token));
        v.link = std::make_shared<FakeLink>();
        v.handle = hub_->attach(v.link, v.id);
        std::string msg;
        EXPECT_EQ(hub_->switchArena(v.handle, arena, &msg), 0);
        return v;
    }
    // Borrowed from the simulator, so it is valid only as long as sim_ lives.
    sim::LiveHub* hub_ = nullptr;
};

TEST_F(LiveHubTest, LoginIsCheckedAgainstTheWebLoginToken) {
    std::string token = login("dev-l");
    int id = world().accountOfDevice("dev-l");
    EXPECT_TRUE(hub_->checkLogin(id, token));
    EXPECT_FALSE(hub_->checkLogin(id, ""));
    EXPECT_FALSE(hub_->checkLogin(id, "ffffffffffffffffffffffffffffffff"));
    // A good token counts only for its own account.
    EXPECT_FALSE(hub_->checkLogin(id + 1, token));
}

TEST_F(LiveHubTest, SwitchAnswersWithASnapshotOfTheArena) {
    V a = viewer("dev-s");
    auto snaps = a.link->take(1);
    ASSERT_EQ(snaps.size(), 1u);
    // In an answer to a request, a holds the result code: 0 here, 77 in the refusal test below.
    EXPECT_EQ(snaps[0].a, 0);
    auto d = parse(snaps[0].text);
    ASSERT_TRUE(d.IsObject() && d.HasMember("arena"));
    const auto& arena = d["arena"];
    EXPECT_EQ(arena["arena"]["status"].GetInt(), 1);
    EXPECT_EQ(arena["arena"]["gs_ip"].GetString(), std::string("127.0.0.1"));
    EXPECT_EQ(arena["arena"]["gs_port"].GetInt(), sim_->endpoints().gsTcp);
    EXPECT_GT(arena["arena"]["bitrate"].GetInt(), 0);
    // Position 0 means the URL starts with the scheme, not just contains it.
    EXPECT_EQ(std::string(arena["arena"]["live_url"].GetString()).find("rtmp://"), 0u);
    EXPECT_TRUE(arena["queue"].IsArray());
    EXPECT_TRUE(arena["battle"]["player"].IsArray());

    std::string msg;
    EXPECT_NE(hub_->switchArena(a.handle, 9999, &msg), 0);
    EXPECT_FALSE(msg.empty());
    // Still the one snapshot from viewer(), since take() leaves it in place.
    EXPECT_EQ(a.link->take(1).size(), 1u) << "no snapshot for a refused switch";
}

TEST_F(LiveHubTest, QueueHeadBecomesAFighterWithPhaseZeroAndEveryViewerSeesIt) {
    V a = viewer("dev-q1"), b = viewer("dev-q2"), c = viewer("dev-q3");
    // Drops what b got while entering the arena, so the updates read below come from a's sign-up.
    b.link->clear();
    hub_->joinQueue(a.handle);
    EXPECT_EQ(a.link->take(3).size(), 1u);
    // a took the free P1 slot at once.
    auto updates = b.link->take(9);
    // One sign-up may cause several updates, so only the last, settled one is checked.
    ASSERT_FALSE(updates.empty());
    auto d = parse(updates.back().text);
    const auto& battle = d["arena"]["battle"];
    EXPECT_GT(battle["id"].GetInt(), 0);
    EXPECT_EQ(battle["phase"].GetInt(), 0);
    EXPECT_EQ(battle["player"][0]["account_id"].GetInt(), a.id);
    // The free slot is still listed, with account 0 and status -1, so the player array keeps two
    // entries.
    EXPECT_EQ(battle["player"][1]["account_id"].GetInt(), 0);
    EXPECT_EQ(battle["player"][1]["status"].GetInt(), -1);
    // Copied out as a number because battle refers into d, which is parsed anew below.
    int firstBattle = battle["id"].GetInt();

    hub_->joinQueue(b.handle);
    // c was never cleared and holds older updates too; back() picks the newest.
    d = parse(c.link->take(9).back().text);
    EXPECT_EQ(d["arena"]["battle"]["player"][1]["account_id"].GetInt(), b.id);
    EXPECT_EQ(d["arena"]["battle"]["id"].GetInt(), firstBattle) << "joins the called battle";

    // c waits in the queue; a second sign-up is refused.
    hub_->joinQueue(c.handle);
    d = parse(a.link->take(9).back().text);
    // Both slots are taken by a and b, so c is the first who really has to wait.
    ASSERT_EQ(d["arena"]["queue"].Size(), 1u);
    EXPECT_EQ(d["arena"]["queue"][0]["account_id"].GetInt(), c.id);
    hub_->joinQueue(c.handle);
    EXPECT_EQ(c.link->take(4).size(), 1u);

    // The fight ends: P1 wins and stays, c comes in as P2; every viewer gets the result.
    ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":0,"text":"P1 wins"})").ret(), 0);
    // Exactly one result each: the fighters and the waiting viewer are treated alike.
    for (V* v : {&a, &b, &c}) {
        auto results = v->link->take(10);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].text, "P1 wins");
    }
    // Winner 0 is the slot index of P1. So a keeps slot 0 with one win, b loses its place, and c
    // moves from the queue to slot 1.
    d = parse(b.link->take(9).back().text);
    EXPECT_EQ(d["arena"]["battle"]["player"][0]["account_id"].GetInt(), a.id);
    EXPECT_EQ(d["arena"]["battle"]["player"][0]["total_wins"].GetInt(), 1);
    EXPECT_EQ(d["arena"]["battle"]["player"][0]["rank"].GetInt(), 1) << "the only one with a win";
    EXPECT_EQ(d["arena"]["battle"]["player"][1]["rank"].GetInt(), 2);
    EXPECT_EQ(d["arena"]["battle"]["player"][1]["account_id"].GetInt(), c.id);
    EXPECT_NE(d["arena"]["battle"]["id"].GetInt(), firstBattle) << "a new fight gets a new id";
    EXPECT_EQ(d["arena"]["battle"]["phase"].GetInt(), 0);
    // b, the loser, is not put back in the queue, which is why its leaveQueue below is refused.
    EXPECT_EQ(d["arena"]["queue"].Size(), 0u);

    // Leaving the queue when not in it is refused; a viewer who goes away leaves the queue.
    hub_->leaveQueue(b.handle);
    EXPECT_EQ(b.link->take(6).size(), 1u);
    hub_->joinQueue(b.handle);
    // a and c fill both slots, so b stays in the queue, where the detach can be seen to remove it.
    EXPECT_EQ(parse(a.link->take(9).back().text)["arena"]["queue"].Size(), 1u);
    hub_->detach(b.handle);
    EXPECT_EQ(parse(a.link->take(9).back().text)["arena"]["queue"].Size(), 0u);
}

TEST_F(LiveHubTest, RefusalsFromTheControlInterface) {
    V a = viewer("dev-r");
    // One row per operation: its name for the refuse command, the message type that reports its
    // failure, and the call that provokes it.
    struct Case { const char* op; int failType; std::function<void()> act; };
    // Declared before the table because the switch row's lambda writes to both by reference.
    std::string switchMsg;
    int switchCode = 0;
    const Case cases[] = {
        {"join", 4, [&] { hub_->joinQueue(a.handle); }},
        {"leave", 6, [&] { hub_->leaveQueue(a.handle); }},
        {"support", 8, [&] { hub_->support(a.handle, 1); }},
        // The transport turns a refused switch into message 2; here the hub hands back code and text.
        {"switch", 2, [&] {
             switchCode = hub_->switchArena(a.handle, 102, &switchMsg);
             sim::LiveMessage m;
             m.type = 2;
             m.a = switchCode;
             m.text = switchMsg;
             a.link->send(m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ASSERT_EQ(control("refuse", std::string(R"({"op":")") + c.op + R"(","code":77,"msg":"not today"})").ret(), 0);
        a.link->clear();
        c.act();
        auto got = a.link->take(c.failType);
        ASSERT_EQ(got.size(), 1u);
        // Leaving without being queued and supporting an empty slot fail anyway with types 6 and
        // 8, so only code 77 and the text prove that the configured refusal was used.
        EXPECT_EQ(got[0].a, 77);
        EXPECT_EQ(got[0].text, "not today");
        // Lifted again in each round, so that one operation's refusal does not outlast its own
        // row.
        control("refuse", std::string(R"({"op":")") + c.op + R"(","on":false})");
    }
    // With the refusal lifted the same sign-up now succeeds with type 3.
    hub_->joinQueue(a.handle);
    EXPECT_EQ(a.link->take(3).size(), 1u);
}

TEST_F(LiveHubTest, SupportCountsAndCommentsReachEveryViewer) {
    V a = viewer("dev-c1"), b = viewer("dev-c2");
    hub_->support(a.handle, 1);
    EXPECT_EQ(a.link->take(8).size(), 1u) << "no fighter to support yet";
    hub_->joinQueue(b.handle);
    // Removes the type 8 refusal from above, so the counts below start at zero.
    a.link->clear();
    // Players are numbered as the client numbers them: 1 is P1 (b, called from the queue), 2 is P2.
    hub_->support(a.handle, 1);
    hub_->support(a.handle, 1);
    EXPECT_EQ(a.link->take(7).size(), 2u);
    hub_->support(a.handle, 2);
    EXPECT_EQ(a.link->take(8).size(), 1u) << "P2's slot is free";
    hub_->support(a.handle, 0);
    // Two in all since the clear: the one for the free slot and this one.
    EXPECT_EQ(a.link->take(8).size(), 2u) << "there is no player 0";
    auto upd = b.link->take(11);
    // b was never cleared, so two messages mean that the three refused supports sent no update.
    ASSERT_EQ(upd.size(), 2u);
    // a is the player number counted from 1 and b the new total, so the second support reads 1 and
    // 2.
    EXPECT_EQ(upd[1].a, 1);
    EXPECT_EQ(upd[1].b, 2);
    // The JSON array counts from 0, so player number 1 is entry 0.
    EXPECT_EQ(parse(b.link->take(9).back().text)["arena"]["battle"]["player"][0]["support"].GetInt(), 2);

    hub_->comment(a.handle, 0, "go go", 1);
    auto own = a.link->take(12), seen = b.link->take(12);
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(seen.size(), 1u);
    // The sender's copy has kind 1 and other viewers' copies kind 2, which lets a client tell its
    // own comment apart.
    EXPECT_EQ(own[0].comments[0].kind, 1);
    EXPECT_EQ(seen[0].comments[0].kind, 2);
    // Searched for rather than compared, as the text shown to others may hold more than what was
    // typed.
    EXPECT_NE(seen[0].comments[0].text.find("go go"), std::string::npos);
    // The control interface shows what the viewer sent, as sent, with its type.
    rapidjson::Document state = parse(world().stateJson());
    ASSERT_TRUE(state["comments"].IsArray());
    ASSERT_EQ(state["comments"].Size(), 1u);
    EXPECT_STREQ(state["comments"][0]["text"].GetString(), "go go");
    EXPECT_EQ(state["comments"][0]["type"].GetInt(), 1);
    EXPECT_EQ(state["comments"][0]["arena_id"].GetInt(), 101);

    ASSERT_EQ(control("comment", R"({"arena_id":101,"comments":[{"kind":0,"text":"x"},{"kind":1,"colour":16711680,"text":"red"},{"kind":2,"text":"z"}]})").ret(), 0);
    auto three = b.link->take(12);
    // One command with three comments arrives as one message. It is the second of type 12 for b,
    // after a's "go go", hence index 1.
    ASSERT_EQ(three.size(), 2u);
    ASSERT_EQ(three[1].comments.size(), 3u);
    // 16711680 is 255 * 65536, that is 0xff0000.
    EXPECT_EQ(three[1].comments[1].colour, 0xff0000);
    EXPECT_EQ(three[1].comments[2].kind, 2);
    // Viewers of another arena see none of it.
    V other = viewer("dev-c3", 102);
    control("comment", R"({"arena_id":101,"comments":[{"kind":1,"text":"only 101"}]})");
    EXPECT_TRUE(other.link->take(12).empty());
}

TEST_F(LiveHubTest, ControlSetsStatusBattleFightersAndPhase) {
    V a = viewer("dev-k");
    for (int status = 0; status <= 5; ++status) {
        ASSERT_EQ(control("arena", R"({"arena_id":101,"status":)" + std::to_string(status) + "}").ret(), 0);
        EXPECT_EQ(parse(a.link->take(9).back().text)["arena"]["arena"]["status"].GetInt(), status);
    }
    // A fighter can be named by account or by device; the second entry's device has to resolve to
    // a's account id.
    ApiReply r = control("battle", R"({"arena_id":101,"phase":0,"fighters":[{"account_id":7},{"device_id":"dev-k","state":1,"support":5,"cur_combo_num":3,"rank":2,"total_wins":9}]})");
    ASSERT_EQ(r.ret(), 0) << r.body;
    auto d = parse(a.link->take(9).back().text);
    // Refers into d, so it must not be used after d is parsed again further down.
    const auto& p2 = d["arena"]["battle"]["player"][1];
    EXPECT_EQ(p2["account_id"].GetInt(), a.id);
    EXPECT_EQ(p2["status"].GetInt(), 1);
    EXPECT_EQ(p2["support"].GetInt(), 5);
    EXPECT_EQ(p2["cur_combo_num"].GetInt(), 3);
    EXPECT_EQ(p2["rank"].GetInt(), 2);
    EXPECT_EQ(p2["total_wins"].GetInt(), 9);
    // The reply carries the id of the battle it made, the same one the viewers are told.
    EXPECT_EQ(d["arena"]["battle"]["id"].GetInt(), r.doc["battle_id"].GetInt());

    // The slot counts from 0, and the command's "state" shows up as "status" in the update.
    control("fighter", R"({"arena_id":101,"slot":0,"state":-1})");
    EXPECT_EQ(parse(a.link->take(9).back().text)["arena"]["battle"]["player"][0]["status"].GetInt(), -1);
    control("phase", R"({"arena_id":101,"phase":1})");
    EXPECT_EQ(parse(a.link->take(9).back().text)["arena"]["battle"]["phase"].GetInt(), 1);
    control("queue", R"({"arena_id":101,"queue":[{"nickname":"Q1"},{"nickname":"Q2"}]})");
    d = parse(a.link->take(9).back().text);
    ASSERT_EQ(d["arena"]["queue"].Size(), 2u);
    // Queue entries need no account: a nickname is enough, it comes out as account_name, and the
    // given order is kept.
    EXPECT_EQ(d["arena"]["queue"][1]["account_name"].GetString(), std::string("Q2"));
    control("battle", R"({"arena_id":101,"none":true})");
    // No battle means an empty player array, unlike a battle with free slots, which still lists
    // two.
    EXPECT_EQ(parse(a.link->take(9).back().text)["arena"]["battle"]["player"].Size(), 0u);
}

}  // namespace
}  // namespace simtest
