// The browse screens end to end against the simulator: the arena list of the open game (its seven
// arenas, one per status), a list that fails, the settings kept across runs, the nickname as the
// simulator receives it, the rules and the more-games download.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "E2eSupport.h"

namespace {

using e2e::FindNode;
using e2e::Flag;
using e2e::LoadDump;
using e2e::Number;
using e2e::StringTableText;
using e2e::Text;
using e2e::Tree;

// From the main screen (the first game's card focused) to each screen.
const char* const kToArenaList = "key 35\nscene CRegionScene 10\n";
// Key 29 is Down, 28 is Up, 35 is Enter and 27 moves on to the next button in the row. After Down
// the focus is on the settings button; the rules are one step further and more games two.
const char* const kToSettings = "key 29\nkey 35\nscene SetScene 10\n";
const char* const kToRules = "key 29\nkey 27\nkey 35\nscene ArenaRuleScene 10\n";
const char* const kToMoreGames = "key 29\nkey 27\nkey 27\nkey 35\nscene CMoreGameScene 10\n";
// Continues on the settings screen, so it has to follow kToSettings. The first Enter opens the
// profile and the second the nickname screen.
const char* const kSettingsToNickname = "key 35\nscene ArenaUserProfileScene 10\nkey 35\nscene ArenaModifyNickScene 10\n";

// A test sends one script to Run(), which comes back when the client has ended. The script writes
// dumps of the screen into dir, and the test then checks those files and the simulator's own
// state. Since gtest builds a new fixture for each test, simulator, directory and accounts are not
// shared between tests.
class BrowseE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator starts as a member, before SetUp. A failed start is fatal here, so the
        // test body does not run without a server.
        ASSERT_TRUE(sim.ok());
        dir = e2e::TempDir("browse");
    }
    void TearDown() override {
        // With the error code a directory that can't be removed does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string DeviceId() const {
        // The test's name makes the id, so several runs within one test use the same account.
        return "e2e-browse-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // The options are taken by value because arguments are appended to them: a caller can pass the
    // same object to two runs without the package option piling up. Each script is preceded by a
    // wait for the main screen, which is where the kTo... paths begin.
    e2e::ClientRun Run(const std::string& script, e2e::ClientOptions options = {}) {
        options.extraArgs.push_back("--client-package");
        options.extraArgs.push_back(sim.baseUrl() + "/download/zarno-client.apk");
        return e2e::RunClientWith(sim.apiUrl(), sim.baseUrl() + "/collect", "scene CArenaMainScene 20\n" + script,
                                  device.empty() ? DeviceId() : device, options);
    }
    std::string Path(const std::string& f) const { return dir + "/" + f; }
    // Ends with a newline like each script command, so the pieces can be joined with plus.
    std::string Dump(const std::string& f) const { return "dump " + Path(f) + "\n"; }
    // The simulator's record of an account by device id (an empty object when there is none).
    rapidjson::Document Account(const std::string& deviceId) {
        rapidjson::Document state;
        state.Parse(sim.get("state").c_str());
        // The result has its own allocator and CopyFrom makes a deep copy into it. Returning a
        // reference into state would leave it dangling when that document goes out of scope.
        rapidjson::Document out(rapidjson::kObjectType);
        if (!state.IsObject() || !state.HasMember("accounts")) return out;
        for (const auto& a : state["accounts"].GetArray())
            if (a["device_id"].GetString() == deviceId) out.CopyFrom(a, out.GetAllocator());
        return out;
    }
    int StateInt(const char* field) {
        rapidjson::Document state;
        state.Parse(sim.get("state").c_str());
        // Returns -1 when the state can't be read or the field is missing or no integer, so a
        // failure can't pass for a count of 0.
        return state.IsObject() && state.HasMember(field) && state[field].IsInt() ? state[field].GetInt() : -1;
    }
    std::string Collected() { return sim.get("collect"); }
    e2e::Simulator sim;
    std::string dir;
    std::string device;  // empty: one of the test's own
};

// Gives nullptr when the list has no such card, which the tests also use to check that a list is
// empty. The pointer leads into the dump and is valid only as long as the dump is.
const rapidjson::Value* Card(const rapidjson::Document& dump, int j) {
    return FindNode(Tree(dump), "item_regionlay_" + std::to_string(j));
}

// Empty when the node or its colour is missing, so a comparison with an expected colour fails
// without crashing the test.
std::vector<int> Colour(const rapidjson::Value* node) {
    std::vector<int> c;
    if (node && node->HasMember("color"))
        for (const auto& v : (*node)["color"].GetArray()) c.push_back(v.GetInt());
    return c;
}

TEST_F(BrowseE2e, TheArenaListShowsEachArenaAsItStandsAndExplainsTheClosedOnes) {
    // Cards 0..6 are the arenas 101..107 (status 1, 1, 0, 2, 3, 4, 5). From card 0, Down walks them.
    std::string script = std::string(kToArenaList) + "until item_regionlay_6 10\n" + Dump("list.json");
    // Each pass goes one card down. Card 1 is open and is only passed over, since Enter would
    // leave for the live screen. From card 2 on, Enter opens the tips dialog, it is dumped to its
    // own file, and a second Enter closes it so that the next Down reaches the cards again.
    for (int j = 1; j <= 6; ++j) {
        script += "key 29\n";
        if (j >= 2) script += "key 35\nuntil dialog_regionscene_tips 5\n" + Dump("tips" + std::to_string(j) + ".json") + "key 35\n";
    }
    script += "key 6\nscene CArenaMainScene 10\n";
    const auto run = Run(script);
    ASSERT_EQ(run.status, 0) << run.stderrText;

    const auto list = LoadDump(Path("list.json"));
    // plain is the colour shared by name, visitors and price. The time has its own because the two
    // can differ.
    struct Row {
        const char* name;
        std::string hot, price, time;
        std::vector<int> plain, timeColour;
    };
    const std::vector<int> white{255, 255, 255, 255}, grey{131, 131, 131, 255}, red{197, 23, 15, 255};
    // The rows follow the statuses 1, 1, 0, 2, 3, 4, 5. Statuses 0 and 2 show the closed text in
    // place of the hours. Status 3 keeps its hours but in red while the rest of the card is grey,
    // and status 5 shows the full label in place of the number watching.
    const Row rows[] = {
        {"Dragon Hall", "120 watching", StringTableText("free"), "10:00 - 23:59", white, white},
        {"Tiger Dojo", "85 watching", "10 coins", "10:00 - 23:59", white, white},
        {"Night Market", "0 watching", StringTableText("free"), StringTableText("region_is_close"), grey, grey},
        {"Harbour Ring", "12 watching", "5 coins", StringTableText("region_is_close"), grey, grey},
        {"Old Temple", "40 watching", StringTableText("free"), "10:00 - 23:59", grey, red},
        {"Sky Arena", "0 watching", "20 coins", "10:00 - 23:59", grey, grey},
        {"Crowd Pit", StringTableText("region_is_full_lab"), StringTableText("free"), "10:00 - 23:59", grey, grey},
    };
    for (int j = 0; j < 7; ++j) {
        SCOPED_TRACE(j);
        const rapidjson::Value* card = Card(list, j);
        ASSERT_NE(card, nullptr);
        const Row& r = rows[j];
        EXPECT_EQ(Text(FindNode(*card, "text_regionitem_name"), "text"), r.name);
        EXPECT_EQ(Text(FindNode(*card, "text_regionitem_hot"), "text"), r.hot);
        EXPECT_EQ(Text(FindNode(*card, "text_regionitem_price"), "text"), r.price);
        EXPECT_EQ(Text(FindNode(*card, "text_regionitem_time"), "text"), r.time);
        for (const char* t : {"text_regionitem_name", "text_regionitem_hot", "text_regionitem_price"})
            EXPECT_EQ(Colour(FindNode(*card, t)), r.plain) << t;
        EXPECT_EQ(Colour(FindNode(*card, "text_regionitem_time")), r.timeColour);
        // The list was dumped before the first Down, so the selection is still on card 0.
        EXPECT_EQ(Flag(FindNode(*card, "image_regionitem_select_bk"), "visible"), j == 0);
        // Two rows on the cards' pitch.
        EXPECT_NEAR(Number(card, "x"), (j / 2) * 347, 0.01);
        // Even cards are in the upper row at 252 and odd ones in the lower row at 0, and the
        // integer division gives both cards of a column the same x. Card 5 is at x = 5 / 2 * 347 =
        // 694 and y = 0.
        EXPECT_NEAR(Number(card, "y"), j % 2 == 0 ? 252 : 0, 0.01);
    }
    // There is no eighth card: the list ends with the seven arenas.
    EXPECT_EQ(Card(list, 7), nullptr);
    EXPECT_EQ(Text(FindNode(Tree(list), "text_regionscene_gamename"), "text"), "Street Brawl");
    EXPECT_TRUE(Flag(FindNode(Tree(list), "pageView_retionscene"), "focused"));

    // Indexed by card like the rows above. The two open arenas have no dialog, so their entries
    // are empty and the loop starts at 2.
    const char* keys[] = {nullptr, nullptr, "arena_disenable", "arena_disenable", "arena_timeout", "arena_timeout", "region_is_full"};
    for (int j = 2; j <= 6; ++j) {
        SCOPED_TRACE(j);
        const auto tips = LoadDump(Path("tips" + std::to_string(j) + ".json"));
        const rapidjson::Value* dialog = FindNode(Tree(tips), "dialog_regionscene_tips");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Text(FindNode(*dialog, "text_arenadialog_content"), "text"), StringTableText(keys[j]));
        EXPECT_TRUE(Flag(FindNode(*dialog, "button_arenadialog_ok"), "focused"));
        // The card that was entered stays selected behind its dialog.
        EXPECT_TRUE(Flag(FindNode(*Card(tips, j), "image_regionitem_select_bk"), "visible"));
    }
    EXPECT_NE(Collected().find("cd=arenalist"), std::string::npos);
}

// Waiting for card 6 makes sure that the whole list is there before the keys are sent. An arena
// with a price opens like a free one, with no dialog in between.
TEST_F(BrowseE2e, EnterOnAnOpenArenaReachesTheArenaLiveScreen) {
    // Card 1 is Tiger Dojo (open, 10 coins); from card 0, Down.
    const auto run = Run(std::string(kToArenaList) + "until item_regionlay_6 10\nkey 29\nkey 35\nscene CArenaLiveSsfivScene 20\n" +
                         Dump("live.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto live = LoadDump(Path("live.json"));
    EXPECT_EQ(std::string(live["scene"].GetString()), "CArenaLiveSsfivScene");
}

// A refused list says why in the tips dialog; closing it leaves the focus on the all-arenas tab,
// and entering that tab again (here from the back-to-games button, and by Enter) asks again.
struct ListRetryCase {
    const char* what;
    const char* reenter;  // the keys that enter the all-arenas tab again
};

class BrowseListRetry : public BrowseE2e, public ::testing::WithParamInterface<ListRetryCase> {};

TEST_P(BrowseListRetry, AFailedListTellsWhyAndEnteringTheTabAgainFetchesAgain) {
    // The failure is a regular reply with ret 3 and a message, and that message is what the dialog
    // must show. With count 1 the simulator refuses a single request, so the next fetch succeeds
    // with no further control call.
    ASSERT_TRUE(sim.control("web_failure", R"({"op":"get_arena_list","mode":"ret","ret":3,"msg":"no arenas today","count":1})"));
    // The first Enter closes the dialog. The dump after it is taken before the tab is entered
    // again, so it shows where closing alone leaves the focus.
    const auto run = Run(std::string(kToArenaList) + "until dialog_regionscene_tips 10\n" + Dump("failed.json") +
                         "key 35\n" + Dump("closed.json") + GetParam().reenter + "until item_regionlay_0 10\n" +
                         Dump("again.json") + "key 6\nscene CArenaMainScene 10\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto failed = LoadDump(Path("failed.json"));
    const rapidjson::Value* tips = FindNode(Tree(failed), "dialog_regionscene_tips");
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(Text(FindNode(*tips, "text_arenadialog_content"), "text"), "no arenas today");
    EXPECT_EQ(Text(FindNode(*tips, "text_arenadialog_title"), "text"), e2e::StringTableText("arenalist_failed_title"));
    EXPECT_TRUE(Flag(FindNode(*tips, "button_arenadialog_ok"), "focused"));
    // A refused list must leave no cards behind; the same check after the second fetch expects
    // one.
    EXPECT_EQ(Card(failed, 0), nullptr);
    const auto closed = LoadDump(Path("closed.json"));
    EXPECT_FALSE(Flag(FindNode(Tree(closed), "dialog_regionscene_tips"), "visible"));
    EXPECT_TRUE(Flag(FindNode(Tree(closed), "button_arenaregion_all"), "focused"));
    const auto again = LoadDump(Path("again.json"));
    EXPECT_NE(Card(again, 0), nullptr);
    EXPECT_FALSE(Flag(FindNode(Tree(again), "dialog_regionscene_tips"), "visible"));
}

// The suffix comes from the index because the descriptions contain spaces, which gtest does not
// allow in test names. The first case goes Up off the tab and Down onto it again; the second
// presses Enter on it.
INSTANTIATE_TEST_SUITE_P(Ways, BrowseListRetry,
                         ::testing::Values(ListRetryCase{"from the back-to-games button", "key 28\nkey 29\n"},
                                           ListRetryCase{"Enter on the tab", "key 35\n"}),
                         [](const ::testing::TestParamInfo<ListRetryCase>& i) { return i.index == 0 ? "Down" : "Enter"; });

// A list that got no answer (the web front down for a moment) is asked for again by itself, a little
// later each time: once one comes, the arenas show and the failure's tips close without a key.
TEST_F(BrowseE2e, AFailedListIsAskedForAgainByItselfAndItsTipsClose) {
    // Counts the failures the simulator has logged so far. Each search starts one character behind
    // the last match, so no line is counted twice. The log keeps growing, hence the difference to
    // the count taken before the run.
    auto served = [this] {
        const std::string log = sim.log(), line = "web api: Arena/arena_list fails as asked";
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    const size_t before = served();
    // Here the request fails at the HTTP level with 503, unlike the refusal with a ret above. Two
    // failures in a row make the client repeat its request more than once.
    ASSERT_TRUE(sim.control("web_failure", R"({"op":"get_arena_list","mode":"status","status":503,"count":2})"));
    const auto run = Run(std::string(kToArenaList) + "until dialog_regionscene_tips 10\n" + Dump("failed.json") +
                         "until item_regionlay_0 40\nwait 0.3\n" + Dump("filled.json") + "key 6\nscene CArenaMainScene 10\n");
    // Between the two dumps the script sends no key, so both the cards and the closed dialog are
    // the client's own doing.
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(served() - before, 2u) << "two failures, then the list";
    const auto failed = LoadDump(Path("failed.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(failed), "dialog_regionscene_tips"), "visible"));
    EXPECT_EQ(Card(failed, 0), nullptr);
    const auto filled = LoadDump(Path("filled.json"));
    EXPECT_NE(Card(filled, 0), nullptr);
    EXPECT_FALSE(Flag(FindNode(Tree(filled), "dialog_regionscene_tips"), "visible")) << "the failure is over";
    // Closing the tips by hand leaves the focus on this tab; when the list arrives by itself the
    // focus moves on to the cards.
    EXPECT_FALSE(Flag(FindNode(Tree(filled), "button_arenaregion_all"), "focused")) << "the focus went to the arenas";
}

// The inner container's y in a wheel's scroll view: 0 at the last item, -(n - 1) * 62 at the first.
double WheelInnerY(const rapidjson::Document& dump, const char* wheel) {
    const rapidjson::Value* view = FindNode(*FindNode(Tree(dump), wheel), "scrollView_wheel");
    // The large value stands for a wheel without content. Returning 0 would look like a wheel at
    // its last item and let a check pass.
    if (!view || !(*view)["children"].IsArray() || (*view)["children"].Empty()) return 1e9;
    return Number(&(*view)["children"][0], "y");
}

TEST_F(BrowseE2e, TheWheelsStoreTheirChoicesAndTheNextRunShowsThem) {
    // Both runs share one data directory, which is where the choices have to survive between them.
    e2e::ClientOptions keep;
    keep.dataDir = Path("data");
    // Decoder: Up, Up to position 2, Up once more (a bounce that stores 2). Protocol: Down to 0.
    const auto first = Run(std::string(kToSettings) + "key 27\nkey 28\nkey 28\nkey 28\nkey 27\nkey 29\nwait 1\n" +
                               Dump("turned.json") + "quit\n",
                           keep);
    ASSERT_EQ(first.status, 0) << first.stderrText;
    // This run touches no wheel, so the positions it shows can only come from what the first run
    // stored.
    const auto second = Run(std::string(kToSettings) + "wait 1\n" + Dump("again.json"), keep);
    ASSERT_EQ(second.status, 0) << second.stderrText;
    for (const char* f : {"turned.json", "again.json"}) {
        SCOPED_TRACE(f);
        const auto dump = LoadDump(Path(f));
        // Position 2 is the last of three items, so the container is at 0. The third Up of the
        // script had nowhere to go and must not have changed the stored value.
        EXPECT_NEAR(WheelInnerY(dump, "wheel_setscene_decode"), 0, 0.5) << "the third of three items";
        // Position 0 of two items gives -(2 - 1) * 62 = -62.
        EXPECT_NEAR(WheelInnerY(dump, "wheel_setscene_protocol"), -62, 0.5) << "the first of two items";
    }
    const auto again = LoadDump(Path("again.json"));
    // The screen opens with the focus on the profile wheel, which is why the first script needs
    // one step to reach the decoder and another for the protocol.
    EXPECT_TRUE(Flag(FindNode(Tree(again), "wheel_setscene_profile"), "focused"));
    EXPECT_NE(Collected().find("cd=settings"), std::string::npos);
}

TEST_F(BrowseE2e, ANicknameIsSentWithoutItsSpacesAndShowsOnTheProfile) {
    // The account is made on the simulator first and the client then runs with its device id, so
    // the nickname field starts out with "Ann".
    rapidjson::Document made;
    made.Parse(sim.post("account", R"({"nickname":"Ann"})").c_str());
    ASSERT_TRUE(made.IsObject() && made.HasMember("device_id"));
    device = made["device_id"].GetString();
    // The text is added behind the existing name: "Ann" and "  Lee  Ray " become "AnnLeeRay", with
    // the leading, inner and trailing spaces gone.
    const auto run = Run(std::string(kToSettings) + kSettingsToNickname + "text \"  Lee  Ray \"\nkey 29\nkey 35\n" +
                         "scene ArenaUserProfileScene 15\n" + Dump("profile.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto account = Account(device);
    ASSERT_TRUE(account.HasMember("nick_requests"));
    EXPECT_EQ(account["nick_requests"].GetInt(), 1);
    // The request holds what the client sent, the nickname what the simulator stored. Checking
    // both shows that the spaces were removed before sending and not by the receiver.
    EXPECT_EQ(std::string(account["last_nick_request"].GetString()), "AnnLeeRay");
    EXPECT_EQ(std::string(account["nickname"].GetString()), "AnnLeeRay");
    EXPECT_EQ(Text(FindNode(Tree(LoadDump(Path("profile.json"))), "text_arenauserprofile_nick"), "text"), "AnnLeeRay");
    EXPECT_NE(Collected().find("cd=modifynick"), std::string::npos);
}

TEST_F(BrowseE2e, ANicknameTheSimulatorRefusesShowsItsMessage) {
    rapidjson::Document made;
    made.Parse(sim.post("account", R"({"nickname":"Ann"})").c_str());
    ASSERT_TRUE(made.IsObject() && made.HasMember("device_id"));
    device = made["device_id"].GetString();
    // "Ann" and the 17 typed characters make 20, over the simulator's limit of 16. The client
    // sends the name uncut and leaves the refusal to the server.
    const auto run = Run(std::string(kToSettings) + kSettingsToNickname + "text \"WithAVeryLongTail\"\nkey 29\nkey 35\n" +
                         "until dialog_arenamodifynick_tips 15\n" + Dump("refused.json") + "key 35\n" + Dump("closed.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto refused = LoadDump(Path("refused.json"));
    const rapidjson::Value* dialog = FindNode(Tree(refused), "dialog_arenamodifynick_tips");
    EXPECT_EQ(Text(FindNode(*dialog, "text_arenadialog_content"), "text"), "The nickname is too long (at most 16 characters).");
    // After the refusal the busy indicator is gone and the field still holds the rejected text, so
    // the player can shorten it.
    EXPECT_FALSE(Flag(FindNode(Tree(refused), "progress_arenamodifynick_busy"), "visible"));
    EXPECT_EQ(Text(FindNode(Tree(refused), "textfeld_arenamodifynick"), "text"), "AnnWithAVeryLongTail");
    EXPECT_FALSE(Flag(FindNode(Tree(LoadDump(Path("closed.json"))), "dialog_arenamodifynick_tips"), "visible"));
    const auto account = Account(device);
    // The refused request is counted as well, which shows that it was really sent, while the
    // stored name stays as it was.
    EXPECT_EQ(account["nick_requests"].GetInt(), 1);
    EXPECT_EQ(std::string(account["nickname"].GetString()), "Ann");
}

// The rules are read in two steps down to their end (three stops); the next Down is the way back.
TEST_F(BrowseE2e, TheRulesScrollToTheirEndBeforeTheWayBack) {
    // The screen opens at the first stop. Two Downs reach the third with the focus still on the
    // text, and the next Down moves to the back button. Up from there returns to the text.
    const auto run = Run(std::string(kToRules) + "key 29\nkey 29\n" + Dump("end.json") + "key 29\n" + Dump("back.json") + "key 28\n" + Dump("up.json") +
                         "key 6\nscene CArenaMainScene 10\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto back = LoadDump(Path("back.json")), up = LoadDump(Path("up.json")), end = LoadDump(Path("end.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(end), "scrollView_arenarule"), "focused"));
    EXPECT_TRUE(Flag(FindNode(Tree(back), "button_arenarule_back"), "focused"));
    EXPECT_FALSE(Flag(FindNode(Tree(back), "scrollView_arenarule"), "focused"));
    EXPECT_TRUE(Flag(FindNode(Tree(up), "scrollView_arenarule"), "focused"));
    // Focus and highlight are on different nodes here: the scroll view takes the keys while this
    // button shows the highlight.
    EXPECT_TRUE(Flag(FindNode(Tree(up), "button_arenarule_bk"), "highlighted"));
    EXPECT_NE(Collected().find("cd=arenarule"), std::string::npos);
}

TEST_F(BrowseE2e, TheDownloadIsReportedAndTheHostFetchesTheClientPackage) {
    // The later check expects a total of exactly 1, so the count has to start at 0.
    ASSERT_EQ(StateInt("client_package_downloads"), 0);
    // The outcome says where the package is.
    const auto run = Run(std::string(kToMoreGames) + Dump("more.json") + "key 35\nuntil dialog_moregamescene_tips 20\n" +
                         Dump("outcome.json") + "key 35\nkey 6\nscene CArenaMainScene 10\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto more = LoadDump(Path("more.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(more), "button_moregamescene_down"), "focused"));
    const auto outcome = LoadDump(Path("outcome.json"));
    const rapidjson::Value* tips = FindNode(Tree(outcome), "dialog_moregamescene_tips");
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(Text(FindNode(*tips, "text_arenadialog_title"), "text"), e2e::StringTableText("moregame_saved_title"));
    // The file name comes from the package address that Run() passes to the client.
    EXPECT_NE(Text(FindNode(*tips, "text_arenadialog_content"), "text").find("downloads/zarno-client.apk"), std::string::npos);
    // The host saved the package once.
    EXPECT_EQ(StateInt("client_package_downloads"), 1);
    // The client's error output names the package too, so a run without a visible dialog still
    // tells what was fetched.
    EXPECT_NE(run.stderrText.find("zarno-client.apk"), std::string::npos) << run.stderrText;
    // The event reaches the collector from the analytics worker; give it a generous while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string collected;
    // Each pass fetches the collected events again and stops at the event or at the deadline. The
    // loop may end without it, so it is checked once more below, on the same text as the two
    // checks that follow.
    while ((collected = Collected()).find("el=downloadclient") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(collected.find("el=downloadclient"), std::string::npos) << collected;
    EXPECT_NE(collected.find("ec=player"), std::string::npos);
    EXPECT_NE(collected.find("cd=moregame"), std::string::npos);
}

}  // namespace
