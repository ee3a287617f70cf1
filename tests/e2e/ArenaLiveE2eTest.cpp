// The arena live screen end to end: arena-client --headless --script enters arena 101 from the
// arena list of a real arena-sim and is watched through its dumps and screenshots while the test
// changes the arena through the simulator's control interface.
#include <gtest/gtest.h>

#include <SDL_image.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "E2eSupport.h"

namespace {

using e2e::FindNode;
using e2e::Flag;
using e2e::LoadDump;
using e2e::Text;
using e2e::Tree;
using namespace std::chrono_literals;

// From the main screen into arena 101 (the first card of the first game's arena list).
const char* const kIntoArena =
    "scene CArenaMainScene 30\n"
    "key 35\n"
    "scene CRegionScene 15\n"
    "until item_regionlay_0 10\n"
    "wait 0.5\n"
    "key 35\n"
    "scene CArenaLiveSsfivScene 15\n"
    "until button_arenalivessfiv_left_signup 10\n";

// Each test calls Start first, because the account ids and the script runs depend on the simulator
// it brings up. Changes go in through PostBody. Results come back two ways: State and Queue read
// what the simulator holds, and the JSON dumps written by the client's script show what is on the
// screen.
class ArenaLiveE2e : public e2e::ClientTest {
protected:
    // A failed ASSERT returns from this function only, not from the test that called it. That is
    // why every test checks HasFatalFailure straight after Start.
    void Start(const e2e::SimulatorOptions& options = {}) {
        StartSimulator(options, "arenalive");
        if (HasFatalFailure()) return;
        // A stand-in account of the simulator whose device the client logs in with: its id is
        // known before the client starts.
        const std::string reply = PostBody("account", R"({"nickname":"Viewer"})");
        rapidjson::Document d;
        d.Parse(reply.c_str());
        // A reply that does not parse leaves the document null, so IsObject also catches broken
        // JSON before the members are read.
        ASSERT_TRUE(d.IsObject() && d.HasMember("id") && d.HasMember("device_id")) << reply;
        self = d["id"].GetInt();
        device = d["device_id"].GetString();
    }
    // The extra text is spliced in right after the nickname's closing quote, so it must begin with
    // a comma: ",\"total_wins\":900" gives {"nickname":"Winner","total_wins":900}. The nickname
    // goes in unescaped and must hold no quotes or backslashes. The result is 0 when the reply
    // carries no id.
    int NewAccount(const std::string& nickname, const std::string& extra = "") {
        rapidjson::Document d;
        d.Parse(PostBody("account", R"({"nickname":")" + nickname + "\"" + extra + "}").c_str());
        return d.IsObject() && d.HasMember("id") ? d["id"].GetInt() : 0;
    }
    // Reads the entries of arena 101, in order, from the simulator's own state rather than from
    // the screen. The list stays empty when the state is no object or holds no arena 101.
    std::vector<int> Queue() {
        std::vector<int> q;
        rapidjson::Document d = State();
        if (!d.IsObject()) return q;
        for (const auto& a : d["arenas"].GetArray())
            if (a["id"].GetInt() == 101)
                for (const auto& e : a["queue"].GetArray()) q.push_back(e.GetInt());
        return q;
    }
    // Two stand-in fighters in a running fight: the queue waits behind it.
    void RunningBattle(bool withP2 = true) {
        // Without a second fighter p2 stays 0 and is left out of the posted list, so the battle
        // then has one fighter, not a second one with id 0.
        const int p1 = NewAccount("Left Fighter"), p2 = withP2 ? NewAccount("Right Fighter") : 0;
        // The 12 wins are what the cheer test later expects to read on the stage view for the left
        // fighter.
        std::string fighters = "{\"account_id\":" + std::to_string(p1) + ",\"total_wins\":12}";
        if (withP2) fighters += ",{\"account_id\":" + std::to_string(p2) + "}";
        PostBody("battle", R"({"arena_id":101,"id":77,"phase":1,"fighters":[)" + fighters + "]}");
    }
    // The text is returned as a string of its own, so a caller may pass a temporary dump, as the
    // cheer test does with Field(LoadDump(...)).
    static std::string Field(const rapidjson::Document& dump, const char* name) {
        return Text(FindNode(Tree(dump), name), "text");
    }

    // Holds 0 until Start has read the account reply. Tests put it into queues and fighter lists,
    // so those bodies must be built after Start.
    int self = 0;
};

// Presented frames that showed a picture of the stream: lines of the client's latency log whose
// capture time was read back from the presented frame's stamp (the log is flushed every 32 lines).
int PresentedStreamPictures(const std::string& latencyLog) {
    // The log is opened afresh on each call, so repeated polling sees lines added since the last
    // one. A file that does not exist yet yields no lines and a count of 0.
    std::ifstream in(latencyLog);
    std::string line;
    int n = 0;
    // The first character decides: a line starting "1234," counts, while an empty line, a line of
    // heading text or one starting with 0 does not.
    while (std::getline(in, line))
        if (!line.empty() && line[0] >= '1' && line[0] <= '9') ++n;
    return n;
}

// The picture under the overlay is the arena's stream: the video view shows and the middle of the
// screenshot, where no panel lies, has the fight's colours. The shot is taken once the stream's
// pictures are on the screen: the test sees them in the client's latency log, then changes the
// queue, and the script shoots when the queue column shows it.
TEST_F(ArenaLiveE2e, TheLivePicturePlaysUnderTheOverlay) {
    e2e::SimulatorOptions o;
    o.game = true;
    o.rtmp = true;
    Start(o);
    if (HasFatalFailure()) return;
    e2e::ClientOptions client;
    client.extraArgs = {"--latency-log", Path("latency.csv")};
    // The client runs its script while the test goes on, and the second wait is the handshake
    // between them: the shot is not taken until slot 5 of the queue column appears, which the test
    // brings about further down.
    auto run = LaunchWith(std::string(kIntoArena) + "until node_arenalivessfiv_pictureflowing 40\n" +
                              "until image_arenalivessfiv_right_headbg5 60\nshot " + Path("live.png") + "\n" +
                              Dump("live.json"),
                          client);
    // An EXPECT, not an ASSERT: after a timeout the queue is still posted, so the script can leave
    // its wait and the client can finish.
    EXPECT_TRUE(Watch([&] { return PresentedStreamPictures(Path("latency.csv")) > 0; }, 60))
        << "no presented frame showed the stream's picture";
    // Slots count from 0, so it takes six entries to reach the headbg5 the script is waiting for.
    PostBody("queue", R"({"arena_id":101,"queue":[{"nickname":"Ann"},{"nickname":"Bo"},{"nickname":"Cid"},)"
                      R"({"nickname":"Dee"},{"nickname":"Eve"},{"nickname":"Fay"}]})");
    // Waits for the client to end. Only then are the dump and the screenshot sure to be complete.
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    const auto dump = LoadDump(Path("live.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(dump), "node_arenalivessfiv_pictureflowing"), "visible"));
    EXPECT_FALSE(Flag(FindNode(Tree(dump), "panel_arenalivessfiv_reconnect"), "visible"));
    EXPECT_TRUE(Flag(FindNode(Tree(dump), "panel_arenalivessfiv_left"), "visible"));
    SDL_Surface* shot = IMG_Load(Path("live.png").c_str());
    ASSERT_NE(shot, nullptr);
    // The conversion makes a second surface with bytes in the order red, green, blue, alpha, which
    // the sampling below relies on. The loaded one is freed before the next check, so a failed
    // conversion does not leak it.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(shot);
    ASSERT_NE(rgba, nullptr);
    // The smallest sum starts at the highest possible value, 765, and the largest at 0, so the
    // first sample sets both.
    int lit = 0, samples = 0, minSum = 255 * 3, maxSum = 0;
    // The grid has 18 rows (200 to 540) and 34 columns (300 to 960), 612 samples in all. The
    // screenshot must therefore be at least 961 by 541 pixels.
    for (int y = 200; y < 560; y += 20)
        for (int x = 300; x < 980; x += 20) {
            // Rows are stepped by pitch, which is in bytes and may include padding, and not by
            // width times 4.
            const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
            const int sum = p[0] + p[1] + p[2];
            // Adds 1 for a sample brighter than near black: (20,20,20) sums to 60 and does not
            // count, (21,20,20) does.
            lit += sum > 60;
            minSum = std::min(minSum, sum);
            maxSum = std::max(maxSum, sum);
            ++samples;
        }
    SDL_FreeSurface(rgba);
    // With 612 samples the bound is 459, so at least 460 must be lit.
    EXPECT_GT(lit, samples * 3 / 4) << "the middle of the screen is dark";
    // Catches what the brightness check lets through: an even grey of (100,100,100) is lit
    // everywhere but has a spread of 0.
    EXPECT_GT(maxSum - minSum, 60) << "the middle of the screen is one flat colour";
}

TEST_F(ArenaLiveE2e, TheQueueColumnFollowsTheControlInterface) {
    Start();
    if (HasFatalFailure()) return;
    auto run = Launch(std::string(kIntoArena) + Dump("entered.json") + "until image_arenalivessfiv_right_headbg5 20\n" +
                      Dump("queue.json"));
    // The dump file doubles as a signal that the client is inside the arena. Posting earlier could
    // put the entries in the queue before the screen opens, and the test would no longer cover a
    // change made while it is showing.
    ASSERT_TRUE(Watch([&] { return Exists("entered.json"); }));
    // Eight entries, the viewer second, an empty one fourth.
    PostBody("queue", "{\"arena_id\":101,\"queue\":[{\"nickname\":\"Ann\"}," + std::to_string(self) +
                          ",{\"nickname\":\"Cid\"},0,{\"nickname\":\"Eve\"},{\"nickname\":\"Fay\"},{\"nickname\":\"Gus\"},"
                          "{\"nickname\":\"Hal\"}]}");
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    const auto dump = LoadDump(Path("queue.json"));
    // What the six slots should hold. The viewer's id shows as its nickname, the 0 entry leaves
    // slot 3 blank without moving the later ones up, and the last two names, Gus and Hal, fall
    // beyond the column.
    const char* shown[] = {"Ann", "Viewer", "Cid", "", "Eve", "Fay"};
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        const auto* nick = FindNode(Tree(dump), "text_arenalivessfiv_right_nickname" + n);
        ASSERT_NE(nick, nullptr);
        // The test on the first character is true for a name and false for the empty string, so
        // slot 3 must be hidden and the other five visible.
        EXPECT_EQ(Flag(nick, "visible"), *shown[i] != 0) << "slot " << i;
        EXPECT_EQ(Flag(FindNode(Tree(dump), "image_arenalivessfiv_right_head" + n), "visible"), *shown[i] != 0) << i;
        if (*shown[i]) {
            EXPECT_EQ(Text(nick, "text"), shown[i]) << "slot " << i;
        }
    }
    // (The viewer's own entry in gold is checked in process: the dump carries no text colour.)
}

TEST_F(ArenaLiveE2e, SignUpByEnterEndsInTheOkViewAndSigningOutLeavesTheQueue) {
    Start();
    if (HasFatalFailure()) return;
    RunningBattle();
    // Nothing has to change while the client runs, so the whole script is run in one call. The
    // queue starts empty, which puts the viewer in slot 0: that slot filling and emptying again
    // marks the end of signing up and of signing out.
    const auto run = Run(std::string(kIntoArena) + "key 35\nuntil panel_arenalivessfiv_signupokview 15\n" + Dump("ok.json") +
                         "shown text_arenalivessfiv_right_nickname0 15\n" +
                         "key 35\nwait 0.3\nkey 35\nuntil panel_arenalivessfiv_signoutview 5\nkey 26\nkey 35\n" +
                         "hidden text_arenalivessfiv_right_nickname0 15\n" + Dump("out.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto ok = LoadDump(Path("ok.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(ok), "button_arenalivessfiv_signupok_yes"), "focused"));
    // The sign-out picture is the normal one here because the focus is on the OK view's button,
    // not on this one.
    EXPECT_EQ(Text(FindNode(Tree(ok), "button_arenalivessfiv_left_signup"), "image"),
              "general/img/arenalivssfiv_left_signoutnormal.png");
    // Signed out by Enter: the sign-up pictures are back and the button has the focus.
    const auto out = LoadDump(Path("out.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(out), "button_arenalivessfiv_left_signup"), "focused"));
    EXPECT_EQ(Text(FindNode(Tree(out), "button_arenalivessfiv_left_signup"), "image"),
              "general/img/arenalivessfiv_left_signupfocus.png");
    EXPECT_FALSE(Flag(FindNode(Tree(out), "panel_arenalivessfiv_signoutview"), "visible"));
    // Asks the simulator as well, since an emptied column on the screen would not prove that the
    // entry is gone there.
    EXPECT_TRUE(Queue().empty());
    // The screen view and the player events reached the collector.
    auto collected = [&](const std::vector<std::string>& parts) {
        rapidjson::Document d;
        d.Parse(sim->get("collect").c_str());
        // An answer that cannot be used counts as "not yet", so the surrounding Watch simply tries
        // again.
        if (!d.IsObject() || !d.HasMember("recent")) return false;
        for (const auto& b : d["recent"].GetArray()) {
            const std::string body = b.GetString();
            // All parts must occur in the same body. Matches spread over two bodies do not count.
            bool all = true;
            for (const std::string& p : parts) all = all && body.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    };
    EXPECT_TRUE(Watch([&] { return collected({"t=screenview", "cd=arenalivessfiv"}); }, 10));
    EXPECT_TRUE(Watch([&] { return collected({"t=event", "ec=player", "ea=click", "el=joinqueue"}); }, 10));
    EXPECT_TRUE(Watch([&] { return collected({"t=event", "el=leavequeue"}); }, 10));
}

TEST_F(ArenaLiveE2e, ARefusedSignUpShowsTheServersText) {
    Start();
    if (HasFatalFailure()) return;
    RunningBattle();
    // The refusal must be in place before Run, which returns only after the script has already
    // pressed its way through the sign-up.
    PostBody("refuse", R"({"op":"join","code":9,"msg":"The queue is closed for tonight"})");
    const auto run = Run(std::string(kIntoArena) + "key 35\nuntil panel_arenalivessfiv_signupfailedview 15\n" +
                         Dump("failed.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto dump = LoadDump(Path("failed.json"));
    EXPECT_EQ(Field(dump, "textfield_arenalivessfiv_signupfailed_content"), "The queue is closed for tonight");
    EXPECT_TRUE(Queue().empty());
}

TEST_F(ArenaLiveE2e, CheersForP1AndForAFreeP2AreAnsweredByTheServer) {
    Start();
    if (HasFatalFailure()) return;
    RunningBattle(false);  // P1 only: cheering P2 is refused
    // The stage view is dumped before the first cheer. The script then closes the OK view, opens
    // the stage again and uses key 27 to get to the other fighter, so one run covers both an
    // accepted and a refused cheer.
    const auto run = Run(std::string(kIntoArena) + "key 29\nkey 35\nuntil panel_arenalivessfiv_onstageview 5\n" +
                         Dump("stage.json") + "key 35\nuntil panel_arenalivessfiv_upokview 10\n" + Dump("ok.json") +
                         "key 35\nwait 0.3\nkey 35\nuntil panel_arenalivessfiv_onstageview 5\nkey 27\nkey 35\n"
                         "until panel_arenalivessfiv_upfailedview 10\n" + Dump("failed.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto stage = LoadDump(Path("stage.json"));
    EXPECT_EQ(Field(stage, "text_arenalivessfiv_onstage_p1_nickname"), "Left Fighter");
    EXPECT_EQ(Field(stage, "text_arenalivessfiv_onstage_p1_winnum"), "12");
    EXPECT_EQ(Field(LoadDump(Path("ok.json")), "textfield_arenalivessfiv_upok_content"), "ok");
    EXPECT_EQ(Field(LoadDump(Path("failed.json")), "textfield_arenalivessfiv_upfailed_content"), "no such fighter");
    rapidjson::Document d = State();
    // Starts at -1 so that a missing arena 101 cannot be mistaken for a fighter with no cheers.
    int support = -1;
    for (const auto& a : d["arenas"].GetArray())
        if (a["id"].GetInt() == 101) support = a["battle"]["fighters"][0]["support"].GetInt();
    // Exactly 1: the cheer for P1 was counted once, and the refused one did not land on P1
    // instead.
    EXPECT_EQ(support, 1);
}

TEST_F(ArenaLiveE2e, TheRecordsTabsLoadTheSimulatorsRankings) {
    Start();
    if (HasFatalFailure()) return;
    // The two accounts swap places between the rankings: Winner leads by 900 to 800 wins, Comboist
    // by 77 to 2 in combos. The name in the first row thus tells which ranking is loaded.
    NewAccount("Winner", ",\"total_wins\":900,\"max_combo\":2");
    NewAccount("Comboist", ",\"total_wins\":800,\"max_combo\":77");
    // After the tab change the script waits for the text Comboist in row 0, not just for the row,
    // because that row is already there from the wins tab and would let the dump be taken too
    // early.
    const auto run = Run(std::string(kIntoArena) + "key 29\nkey 29\nkey 35\nuntil panel_arenalivessfiv_recordsview 5\n" +
                         Dump("wins.json") + "key 28\nshowing text_arenalivessfiv_records_content_content_0_nickname Comboist\n" +
                         Dump("combos.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const std::string row = "text_arenalivessfiv_records_content_content_";
    const auto wins = LoadDump(Path("wins.json")), combos = LoadDump(Path("combos.json"));
    EXPECT_EQ(Field(wins, (row + "0_nickname").c_str()), "Winner");
    EXPECT_EQ(Field(wins, (row + "0_number").c_str()), "900");
    EXPECT_EQ(Field(wins, (row + "1_nickname").c_str()), "Comboist");
    EXPECT_EQ(Field(combos, (row + "0_nickname").c_str()), "Comboist");
    EXPECT_EQ(Field(combos, (row + "0_number").c_str()), "77");
    EXPECT_TRUE(Flag(FindNode(Tree(combos), "button_arenalivessfiv_records_comborank"), "focused"));
}

TEST_F(ArenaLiveE2e, AQuickCommentComesBackOnTheStripAndASecondWithinTenSecondsIsHeldBack) {
    Start();
    if (HasFatalFailure()) return;
    const std::string first = e2e::StringTableText("spitslot_0");
    // The only fixed pause between the two tries is 1.5 seconds, which keeps the second one well
    // inside the ten-second limit.
    const auto run = Run(std::string(kIntoArena) + "key 29\nkey 29\nkey 29\nkey 29\nkey 35\nuntil spitslot_tableview_bg 5\n"
                         "key 35\nwait 1.5\n" + Dump("running.json") + "key 35\nuntil spitslot_tableview_bg 5\nkey 29\n"
                         "key 35\n" + Dump("held.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    rapidjson::Document d = State();
    std::vector<std::string> sent;
    for (const auto& c : d["comments"].GetArray())
        if (c["account_id"].GetInt() == self) {
            EXPECT_EQ(c["type"].GetInt(), 0);
            sent.push_back(c["text"].GetString());
        }
    // Comparing the whole list checks two things at once: the first comment arrived with the right
    // text, and the second try never reached the simulator.
    EXPECT_EQ(sent, std::vector<std::string>{first});
    // The viewer's own copy runs on the strip; the second try shows the toast.
    auto hasText = [](const rapidjson::Value& tree, const std::string& part) {
        // A std::function, because a lambda held in auto cannot name itself to recurse. The walk
        // goes depth first and stops at the first node whose text contains the part.
        std::function<bool(const rapidjson::Value&)> walk = [&](const rapidjson::Value& n) {
            if (n.HasMember("text") && std::string(n["text"].GetString()).find(part) != std::string::npos) return true;
            if (n.HasMember("children"))
                for (const auto& c : n["children"].GetArray())
                    if (walk(c)) return true;
            return false;
        };
        return walk(tree);
    };
    // The temporary dump lives until the end of the full expression, so the tree stays valid for
    // the whole walk.
    EXPECT_TRUE(hasText(Tree(LoadDump(Path("running.json"))), first));
    EXPECT_TRUE(hasText(Tree(LoadDump(Path("held.json"))), e2e::StringTableText("spitslot_tip")));
}

TEST_F(ArenaLiveE2e, AClosingArenaShowsOneTipAndTheClosedArenaLeavesForTheCloseScreen) {
    Start();
    if (HasFatalFailure()) return;
    // The script and the test take turns: entered.json lets the test announce the closing, and
    // closing.json lets it close the arena. The move to the close screen has no dump of its own
    // and is checked through the script's exit status.
    auto run = Launch(std::string(kIntoArena) + Dump("entered.json") + "until sprite_arenalivessfiv_closetip 15\n" +
                      Dump("closing.json") + "scene ArenaBattleClose 20\n");
    ASSERT_TRUE(Watch([&] { return Exists("entered.json"); }));
    PostBody("arena", R"({"arena_id":101,"status":3})");
    PostBody("arena", R"({"arena_id":101,"status":3,"hot":7})");  // a second closing notice
    // Status 4 must wait for this dump. Sent sooner, it could take the client off the live screen
    // before the tip had been recorded.
    ASSERT_TRUE(Watch([&] { return Exists("closing.json"); }));
    PostBody("arena", R"({"arena_id":101,"status":4})");
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    const auto closing = LoadDump(Path("closing.json"));
    int tips = 0;
    // Each comparison adds 0 or 1, over the direct children of the tree's root only. A second tip
    // from the repeated notice would make the count 2.
    for (const auto& n : Tree(closing)["children"].GetArray())
        tips += std::string(n["name"].GetString()) == "sprite_arenalivessfiv_closetip";
    EXPECT_EQ(tips, 1);
    EXPECT_FALSE(Flag(FindNode(Tree(closing), "panel_arenalivessfiv_top"), "visible"));
}

TEST_F(ArenaLiveE2e, CalledAsAFighterTheStartSequenceRunsOnceAndTheBattleScreenFollows) {
    Start();
    if (HasFatalFailure()) return;
    const int other = NewAccount("Opponent");
    auto run = Launch(std::string(kIntoArena) + Dump("entered.json") + "until arenalivessfiv_gamestart 15\n" +
                      Dump("start.json") + "scene CArenaBattleSsfivScene 20\n");
    ASSERT_TRUE(Watch([&] { return Exists("entered.json"); }));
    // The viewer is posted first and so takes slot 0, which leaves the opponent in slot 1, the one
    // the next update addresses.
    PostBody("battle", "{\"arena_id\":101,\"id\":91,\"phase\":0,\"fighters\":[{\"account_id\":" + std::to_string(self) +
                           "},{\"account_id\":" + std::to_string(other) + "}]}");
    PostBody("fighter", R"({"arena_id":101,"slot":1,"support":3})");  // another update in phase 0
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    const auto start = LoadDump(Path("start.json"));
    const auto* root = FindNode(Tree(start), "panel_arenalivessfiv_root");
    // Must be an ASSERT, since the loop below dereferences the node.
    ASSERT_NE(root, nullptr);
    int starts = 0;
    // Counts the start sequences directly under the root panel. If the second update in phase 0
    // had started another one, the count would be 2.
    for (const auto& n : (*root)["children"].GetArray()) starts += std::string(n["name"].GetString()) == "arenalivessfiv_gamestart";
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(Flag(FindNode(Tree(start), "panel_arenalivessfiv_left"), "visible"));
}

}  // namespace
