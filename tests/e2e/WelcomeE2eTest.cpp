// The welcome screen end to end: arena-client --headless --script against arena-sim.
#include <gtest/gtest.h>

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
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
using e2e::Text;
using e2e::Tree;

// Gives each test its own simulator and a scratch directory. A test first sets what the simulator
// will answer through sim.control, then hands Run a script that presses keys, waits for widgets or
// scenes and writes JSON dumps of the widget tree. Run returns when the client has finished, so
// the dumps are read afterwards with LoadDump, and the simulator's "collect" text shows which
// events the client reported. A dump holds the state at its place in the script, so its step must
// come before the key that closes the dialog under test.
class WelcomeE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // simulator that did not start.
        ASSERT_TRUE(sim.ok()) << "arena-sim did not start";
        dir = e2e::TempDir("welcome");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing, so a
        // leftover directory does not fail a test.
        std::filesystem::remove_all(dir, ec);
    }
    e2e::ClientRun Run(const std::string& script, const std::string& api = "") {
        // Reports go to the simulator's collect address even when a test passes its own api, so
        // sim.get("collect") still sees them. The last argument takes in the running test's name,
        // so Run must be called from inside a test; a parameterised one gives
        // "e2e-LeavesTheApp/back".
        return e2e::RunClient(api.empty() ? sim.apiUrl() : api, sim.baseUrl() + "/collect", script,
                              "e2e-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    std::string Path(const std::string& file) const { return dir + "/" + file; }
    // The subtree of one dialog in a dump (the dialogs share their widget names).
    static const rapidjson::Value* Dialog(const rapidjson::Document& dump, const char* name) {
        return FindNode(Tree(dump), name);
    }
    // Passes a missing dialog on as null, so lookups can be chained without a check in between.
    // Searching inside one dialog matters because a search of the whole tree could find the same
    // widget name in another dialog.
    static const rapidjson::Value* In(const rapidjson::Value* dialog, const char* widget) {
        return dialog ? FindNode(*dialog, widget) : nullptr;
    }
    // Tells the simulator to offer version 99999999; the tests use force 1 for an optional update
    // and 2 for a mandatory one. The strings go into the JSON as they are, so desc must already be
    // escaped. A failed ASSERT here marks the test as failed but returns from this helper only;
    // the test body goes on.
    void OfferUpdate(int force, const std::string& desc, const std::string& url = "http://127.0.0.1:1/arena.apk") {
        ASSERT_TRUE(sim.control("update", "{\"ver\":99999999,\"force_update\":" + std::to_string(force) +
                                              ",\"url\":\"" + url + "\",\"name\":\"9.9\",\"desc\":\"" + desc +
                                              "\"}"));
    }
    // GoogleTest builds a new fixture object for each test, so an offer or failure set on one
    // test's simulator object is not carried over by this member.
    e2e::Simulator sim;
    std::string dir;
};

// A script step that fails unless the app has ended before it times out.
constexpr const char* kAppMustEnd = "until widget_that_never_exists 20\n";

TEST_F(WelcomeE2e, NoUpdateGoesStraightToTheMainScreen) {
    // With no offer made, the scene step passes only if the client gets through the welcome screen
    // without a key press.
    const auto run = Run("scene CArenaMainScene 20\ndump " + Path("main.json") + "\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto dump = LoadDump(Path("main.json"));
    EXPECT_EQ(std::string(dump["scene"].GetString()), "CArenaMainScene");
    // The welcome screen's views and the login were reported; no login failure.
    const std::string collected = sim.get("collect");
    EXPECT_NE(collected.find("cd=welcome"), std::string::npos) << collected;
    EXPECT_NE(collected.find("el=loginsuccess"), std::string::npos) << collected;
    EXPECT_EQ(collected.find("el=loginfailed"), std::string::npos) << collected;
}

TEST_F(WelcomeE2e, OptionalUpdateShowsTheDialogAndBackLogsIn) {
    OfferUpdate(1, "Faster menus.");
    // The dump is taken while the dialog is open; key 6, Back, comes after it. Reaching the main
    // scene then shows that Back declined the update and did not leave the app.
    const auto run = Run("until dialog_welcome_update 20\ndump " + Path("offer.json") +
                         "\nkey 6\nscene CArenaMainScene 20\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto offer = LoadDump(Path("offer.json"));
    const rapidjson::Value* dialog = Dialog(offer, "dialog_welcome_update");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Flag(dialog, "visible"));
    EXPECT_EQ(Text(In(dialog, "text_arenadialog_content"), "text"), "Faster menus.");
    EXPECT_TRUE(Flag(In(dialog, "button_arenadialog_ok"), "focused"));
    EXPECT_TRUE(Flag(In(dialog, "button_arenadialog_ok"), "highlighted"));
    EXPECT_FALSE(Flag(In(dialog, "button_arenadialog_cancel"), "focused"));
    EXPECT_FALSE(Flag(Dialog(offer, "dialog_welcome_login"), "visible"));
}

struct LeaveCase {
    const char* name;
    // Key steps in script form, each ending in a newline because kAppMustEnd is appended directly.
    const char* keys;  // after the dialog opened
};

// WithParamInterface adds GetParam to the existing fixture, so the parameterised tests share its
// simulator, directory and helpers.
class MandatoryUpdate : public WelcomeE2e, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(MandatoryUpdate, LeavesTheApp) {
    OfferUpdate(2, "Security fix.");
    // Key 27 moves the focus to the cancel button for the dump. The case's own keys follow key 28
    // and have to end the app: for "cancel" the script closes with key 27 to focus the button
    // again, key 35 to press it, and then the wait that can never be met.
    const auto run = Run("until dialog_welcome_update 20\nkey 27\ndump " + Path("cancel.json") + "\nkey 28\n" +
                         GetParam().keys + kAppMustEnd);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    // If the app stayed open, the last step would run into its time-out, and this message would
    // name the cause.
    EXPECT_EQ(run.stderrText.find("timed out"), std::string::npos) << run.stderrText;
    // The cancel button of a mandatory update is the exit button.
    const auto dump = LoadDump(Path("cancel.json"));
    const rapidjson::Value* cancel = In(Dialog(dump, "dialog_welcome_update"), "button_arenadialog_cancel");
    EXPECT_TRUE(Flag(cancel, "focused"));
    EXPECT_NE(Text(cancel, "image").find("dialog_exit_select.png"), std::string::npos) << Text(cancel, "image");
}

// The two ways out of a mandatory update: the Back key, and Enter on the cancel button. The case
// name becomes the end of the test name, so it may hold only letters, digits and underscores and
// must be unique.
INSTANTIATE_TEST_SUITE_P(Keys, MandatoryUpdate,
                         ::testing::Values(LeaveCase{"back", "key 6\n"}, LeaveCase{"cancel", "key 27\nkey 35\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Enter on the update button: a package the host can fetch ends the app; one it cannot falls back
// to logging in, and the acceptance is reported.
struct UpdateOkCase {
    const char* name;
    int force;
    // Chooses both the address offered and the outcome expected: the saved-package dialog, or the
    // main scene after a login.
    bool reachable;
};

class UpdateAccepted : public WelcomeE2e, public ::testing::WithParamInterface<UpdateOkCase> {};

TEST_P(UpdateAccepted, StartsTheUpdateOrLogsIn) {
    const UpdateOkCase c = GetParam();
    // A picture from the simulator stands in for the package, since the test only needs a file
    // that can be fetched. Its last path part, 1.png, is the file name looked for in the saved
    // dialog's text.
    OfferUpdate(c.force, "New build.", c.reachable ? sim.baseUrl() + "/pic/game/1.png" : "http://127.0.0.1:1/arena.apk");
    // A fetched package is saved on the desktop: the screen says where, and OK ends the app.
    const std::string after = c.reachable ? "until dialog_welcome_updatesaved 20\ndump " + Path("saved.json") +
                                                "\nkey 35\n" + kAppMustEnd
                                          : "scene CArenaMainScene 20\n";
    // Key 35 needs no focus move before it, because the dialog opens with the update button
    // focused.
    const auto run = Run(std::string("until dialog_welcome_update 20\nkey 35\n") + after);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("timed out"), std::string::npos) << run.stderrText;
    if (c.reachable) {
        const auto dump = LoadDump(Path("saved.json"));
        const rapidjson::Value* dialog = Dialog(dump, "dialog_welcome_updatesaved");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Text(In(dialog, "text_arenadialog_title"), "text"), e2e::StringTableText("update_saved_title"));
        EXPECT_NE(Text(In(dialog, "text_arenadialog_content"), "text").find("/downloads/1.png"), std::string::npos);
        EXPECT_TRUE(Flag(In(dialog, "button_arenadialog_ok"), "focused"));
    }
    // Holds for the mandatory case too: with force 2 and a package that cannot be fetched, the
    // client still logs in.
    if (!c.reachable) {
        const std::string collected = sim.get("collect");
        EXPECT_NE(collected.find("el=update"), std::string::npos) << collected;
        EXPECT_NE(collected.find("el=loginsuccess"), std::string::npos) << collected;
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, UpdateAccepted,
                         ::testing::Values(UpdateOkCase{"mandatory_fetched_says_where_and_ends_the_app", 2, true},
                                           UpdateOkCase{"optional_unreachable_logs_in", 1, false},
                                           UpdateOkCase{"mandatory_unreachable_logs_in", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The update download against a slow local server: the progress view shows the size done and the
// total while the window goes on, and Back cancels the download and logs in.
TEST_F(WelcomeE2e, UpdateDownloadShowsProgressAndBackCancelsIt) {
    // 4 * 1024 * 1024 is 4194304 bytes, which the view must show as "4.0 MB", so it counts 1048576
    // bytes to the MB; with 1000000 it would read 4.2.
    constexpr size_t kSize = 4 * 1024 * 1024;
    // Atomic because the handlers run on the server's threads while the test thread sets and reads
    // these values.
    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};
    httplib::Server package;
    package.Get("/arena-9.apk", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        // A quarter at once, then nothing: the download waits, the user gives up.
        res.set_content_provider(kSize, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
            // The first call, at offset 0, sends 1048576 bytes. From then on the offset stays at
            // 1048576, and each call sleeps 50 ms and returns true without writing, which keeps
            // the connection open with no progress. Returning false drops it.
            if (offset >= kSize / 4) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return !stopping.load();
            }
            const std::string piece(kSize / 4, 'P');
            return sink.write(piece.data(), piece.size());
        });
    });
    // Bound before the thread starts, because the offer below needs the port number.
    const int port = package.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { package.listen_after_bind(); });
    OfferUpdate(1, "Faster menus.", "http://127.0.0.1:" + std::to_string(port) + "/arena-9.apk");
    // Waits for the fill of the progress bar, not just the view, so that the dump is taken once
    // the download has begun to show.
    const auto run = Run("until dialog_welcome_update 20\nkey 35\nuntil layer_downloadprogress_fill 30\ndump " +
                         Path("progress.json") + "\nkey 6\nscene CArenaMainScene 20\n");
    // Set before the server is stopped, so that a provider still waiting gives up within about 50
    // ms and does not hold up the join. The shutdown comes before the first ASSERT of this body:
    // an early return with the thread still joinable would terminate the whole test program.
    stopping = true;
    package.stop();
    serving.join();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // One request means that the download was neither started twice nor tried again after the
    // cancel.
    EXPECT_EQ(requests.load(), 1);
    const auto dump = LoadDump(Path("progress.json"));
    const rapidjson::Value* view = FindNode(Tree(dump), "layer_downloadprogress");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Flag(view, "visible"));
    EXPECT_EQ(Text(FindNode(*view, "text_downloadprogress_title"), "text"), e2e::StringTableText("update_downloading"));
    const std::string size = Text(FindNode(*view, "text_downloadprogress_size"), "text");
    EXPECT_NE(size.find(" / 4.0 MB"), std::string::npos) << size;
    // rfind with position 0 tests the start of the text only: "1.0 MB / 4.0 MB" passes, "4.0 MB /
    // 4.0 MB" fails.
    EXPECT_EQ(size.rfind("4.0 MB /", 0), std::string::npos) << size;  // not done
    EXPECT_FALSE(Flag(FindNode(Tree(dump), "dialog_welcome_update"), "visible"));
    // The cancelled update was not reported as a failed login.
    EXPECT_EQ(sim.get("collect").find("el=loginfailed"), std::string::npos);
}

// Notes far taller than the body (30 lines, past the height at which the body once scrolled to a
// blank view): the text takes the focus with a visible frame, Down reads it step by step to its
// last line, then goes to the update button; Up comes back and reads back; Enter on the text goes
// to the update button.
TEST_F(WelcomeE2e, LongDescriptionIsReadByStepsWithAVisibleFocus) {
    std::string notes;
    // The doubled backslash puts the two characters \n into the string; they become a line break
    // when the JSON is parsed. A real newline here would make the control message invalid JSON.
    for (int i = 0; i < 30; ++i) notes += "Line " + std::to_string(i) + " of the release notes\\n";
    OfferUpdate(1, notes);
    // An upper limit, not the expected number of steps. The script cannot react to the focus, so
    // it presses Down 12 times, and the loop below finds the press at which the focus left the
    // text.
    constexpr int kDowns = 12;
    std::string script = "until dialog_welcome_update 20\nwait 0.3\ndump " + Path("d0.json") + "\n";
    for (int i = 1; i <= kDowns; ++i) script += "key 29\nwait 0.3\ndump " + Path("d" + std::to_string(i) + ".json") + "\n";
    // The first Up has to bring the focus from the button back to the text without scrolling; the
    // second one scrolls.
    script += "key 28\nwait 0.3\ndump " + Path("u1.json") + "\nkey 28\nwait 0.3\ndump " + Path("u2.json") + "\n";
    script += "key 35\nwait 0.1\ndump " + Path("e.json") + "\n";
    const auto run = Run(script);
    ASSERT_EQ(run.status, 0) << run.stderrText;

    struct Seen {
        bool textFocused, okFocused, frameLit;
        // innerY is the inner container's place in the scroll view, with y growing upwards. The
        // top of the text shows at viewH - innerH and the bottom at 0: with a view of 300 and a
        // text of 900, reading runs from -600 up to 0.
        double innerY, innerH, viewH, textTop, textH;
    };
    // Copies plain values out of one dump, since the JSON nodes die with the document on return.
    // If the scroll view or the text is missing, the result is all false and zero, so the
    // expectations fail without a null being followed.
    auto see = [&](const std::string& file) {
        const auto dump = LoadDump(Path(file));
        const rapidjson::Value* dialog = Dialog(dump, "dialog_welcome_update");
        const rapidjson::Value* scroll = In(dialog, "scrollView_arenadialog");
        const rapidjson::Value* text = In(dialog, "text_arenadialog_content");
        Seen s{};
        if (!scroll || !text) return s;
        // The scroll view's first child is the inner container, the node that moves when the text
        // scrolls.
        const rapidjson::Value& inner = (*scroll)["children"][0];
        s = {Flag(scroll, "focused"), Flag(In(dialog, "button_arenadialog_ok"), "focused"),
             Flag(In(dialog, "button_arenadialog_bodyframe"), "highlighted"), Number(&inner, "y"), Number(&inner, "h"),
             Number(scroll, "h"), Number(text, "y"), Number(text, "h")};
        return s;
    };
    const Seen first = see("d0.json");
    EXPECT_TRUE(first.textFocused);
    EXPECT_TRUE(first.frameLit) << "the focused text shows its focus";
    EXPECT_NEAR(first.innerY, first.viewH - first.innerH, 0.5) << "opens at the top";
    EXPECT_GT(first.innerH, 520) << "taller than the old blank-view limit";
    // The text fills the inner container: its top at the top, its bottom at the bottom.
    EXPECT_NEAR(first.textTop, first.innerH, 1);
    EXPECT_NEAR(first.textH, first.innerH, 1);

    double previous = first.innerY;
    // Stays -1 if no press reached the button, which the ASSERT after the loop then catches.
    int reachedOk = -1;
    for (int i = 1; i <= kDowns; ++i) {
        const Seen s = see("d" + std::to_string(i) + ".json");
        // Checked first, because the scroll expectations below hold only while the text has the
        // focus. The position compared with 0 is that of the dump before, the last one with the
        // text focused.
        if (s.okFocused) {
            reachedOk = i;
            EXPECT_FALSE(s.textFocused);
            EXPECT_FALSE(s.frameLit);
            EXPECT_NEAR(previous, 0, 0.5) << "the text was at its bottom before the focus left it";
            break;
        }
        EXPECT_TRUE(s.textFocused) << i;
        EXPECT_GT(s.innerY, previous + 1) << "each Down reads on: step " << i;
        // A step shorter than the view leaves some of the old text on screen: with a view of 300,
        // going from -600 to -350 moves 250 and keeps 50 in sight.
        EXPECT_LT(s.innerY - previous, s.viewH) << "no line skipped: step " << i;
        previous = s.innerY;
    }
    // Reaching the button at press 2 would mean a single jump from top to bottom; 3 or more proves
    // at least one stop in between.
    ASSERT_GT(reachedOk, 2) << "more than the top and the bottom stop";
    const Seen back = see("u1.json");
    EXPECT_TRUE(back.textFocused);
    EXPECT_TRUE(back.frameLit);
    EXPECT_NEAR(back.innerY, 0, 0.5) << "the text is where the reader left it";
    const Seen up = see("u2.json");
    EXPECT_TRUE(up.textFocused);
    EXPECT_LT(up.innerY, -1) << "Up reads back";
    const Seen enter = see("e.json");
    EXPECT_TRUE(enter.okFocused) << "Enter on the text goes to the update button";
}

TEST_F(WelcomeE2e, LoginRefusedShowsTheRetryDialogWithTheServersTextAndBackLeaves) {
    // The refusal is a normal reply with a non-zero ret, so the dialog must show the server's msg
    // word for word and not a text from the string table.
    ASSERT_TRUE(sim.control("web_failure", R"({"op":"login","mode":"ret","ret":7,"msg":"Device banned"})"));
    const auto run = Run("until dialog_welcome_login 20\ndump " + Path("login.json") + "\nkey 6\n" + kAppMustEnd);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    const auto dump = LoadDump(Path("login.json"));
    const rapidjson::Value* dialog = Dialog(dump, "dialog_welcome_login");
    EXPECT_TRUE(Flag(dialog, "visible"));
    EXPECT_EQ(Text(In(dialog, "text_arenadialog_content"), "text"), "Device banned");
    EXPECT_TRUE(Flag(In(dialog, "button_arenadialog_ok"), "focused"));
    EXPECT_NE(sim.get("collect").find("el=loginfailed"), std::string::npos);
}

// The live server unreachable: a front of the test's own passes the web API through and points
// the login reply's live server at a port where nothing listens.
TEST_F(WelcomeE2e, LiveServerUnreachableShowsTheRetryDialog) {
    int closedPort = 0;
    {
        httplib::Server probe;
        closedPort = probe.bind_to_any_port("127.0.0.1");
    }
    httplib::Server front;
    const int simPort = sim.webPort();
    // Handlers run on the server's threads, so each request makes its own upstream client.
    front.Get("/api", [&](const httplib::Request& req, httplib::Response& res) {
        httplib::Client upstream("127.0.0.1", simPort);
        // httplib hands over the query already parsed, so it is put together again here, with the
        // question mark left out when there are no parameters.
        const std::string query = req.params.empty() ? "" : "?" + httplib::detail::params_to_query_str(req.params);
        auto reply = upstream.Get(("/api" + query).c_str());
        if (!reply) {
            res.status = 502;
            return;
        }
        rapidjson::Document doc;
        doc.Parse(reply->body.c_str());
        // Only a reply with a device.als object is changed. RapidJSON's operator[] asserts on a
        // missing member, hence the HasMember checks; als itself must already hold a port.
        if (!doc.HasParseError() && doc.IsObject() && doc.HasMember("device") && doc["device"].IsObject() &&
            doc["device"].HasMember("als") && doc["device"]["als"].IsObject())
            doc["device"]["als"]["port"].SetInt(closedPort);
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        doc.Accept(writer);
        // A body that is not JSON is passed on as it came, and the writer's output is dropped.
        res.set_content(doc.HasParseError() ? reply->body : std::string(out.GetString()), "application/json");
    });
    const int frontPort = front.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { front.listen_after_bind(); });
    const auto run = Run("until dialog_welcome_login 30\ndump " + Path("als.json") + "\n",
                         "http://127.0.0.1:" + std::to_string(frontPort) + "/api");
    // The server is stopped and its thread joined before the first ASSERT, which could return from
    // the test with the thread still running.
    front.stop();
    serving.join();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto dump = LoadDump(Path("als.json"));
    const std::string expected = e2e::StringTableText("connals_fail");
    // Without this, a missing table entry and an empty dialog text would compare equal and the
    // test would pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Text(In(Dialog(dump, "dialog_welcome_login"), "text_arenadialog_content"), "text"), expected);
}

TEST_F(WelcomeE2e, FailedGameListRetryAsksForTheGameListAgain) {
    // With count 1 only the first game list request fails, so the retry by key 35 can get through
    // to the main scene. A bare status 500 brings no message, so the dialog falls back to the
    // login_fail text.
    ASSERT_TRUE(sim.control("web_failure", R"({"op":"get_game_list","mode":"status","status":500,"count":1})"));
    const auto run = Run("until dialog_welcome_login 20\ndump " + Path("list.json") + "\nkey 35\nscene CArenaMainScene 20\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto dump = LoadDump(Path("list.json"));
    EXPECT_EQ(Text(In(Dialog(dump, "dialog_welcome_login"), "text_arenadialog_content"), "text"),
              e2e::StringTableText("login_fail"));
}

TEST_F(WelcomeE2e, FailedUpdateCheckRetriesAndThenLogsIn) {
    ASSERT_TRUE(sim.control("web_failure", R"({"op":"client_ver","mode":"status","status":500,"count":1})"));
    // Key 35 on the retry dialog repeats the check, which now succeeds; with no update on offer,
    // the client goes on to log in.
    const auto run = Run("until dialog_welcome_updateretry 20\nkey 35\nscene CArenaMainScene 20\n");
    EXPECT_EQ(run.status, 0) << run.stderrText;
}

// A web API that sends its reply a byte at a time never falls silent for a read time-out; the
// request's deadline still ends it, and the retry dialog shows the time-out text.
struct DripCase {
    const char* name;
    const char* action;  // the request whose reply drips; every other one is the simulator's
    // Used both as the name the script waits for and to find the dialog in the dump.
    const char* dialog;
    const char* textKey;
};

class WelcomeDripE2e : public WelcomeE2e, public ::testing::WithParamInterface<DripCase> {};

TEST_P(WelcomeDripE2e, ADrippingReplyEndsInTheRetryDialogWithTheTimeOutText) {
    const DripCase& c = GetParam();
    std::atomic<bool> stopping{false};
    httplib::Server front;
    const int simPort = sim.webPort();
    front.Get("/api", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("a") == c.action) {
            // Promises 1048576 bytes but sends one space every 300 ms, which would take over three
            // days, so only the client's own deadline can end the request. Spaces are valid before
            // a JSON value, so the reply is unfinished but not malformed.
            res.set_content_provider(1u << 20, "application/json", [&](size_t, size_t, httplib::DataSink& sink) {
                // Returning false ends the reply, so the server can shut down after the client has
                // gone.
                if (stopping) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return sink.write(" ", 1);
            });
            return;
        }
        httplib::Client upstream("127.0.0.1", simPort);
        const std::string query = req.params.empty() ? "" : "?" + httplib::detail::params_to_query_str(req.params);
        auto reply = upstream.Get(("/api" + query).c_str());
        if (!reply) {
            res.status = 502;
            return;
        }
        res.set_content(reply->body, "application/json");
    });
    const int frontPort = front.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { front.listen_after_bind(); });
    // Waits longer than the other tests do, because the dialog opens only after the request's
    // deadline has passed.
    const auto run = Run(std::string("until ") + c.dialog + " 40\ndump " + Path("drip.json") + "\n",
                         "http://127.0.0.1:" + std::to_string(frontPort) + "/api");
    // Set first so that a reply still dripping ends at its next call, at most about 300 ms later,
    // and the join can return.
    stopping = true;
    front.stop();
    serving.join();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto dump = LoadDump(Path("drip.json"));
    const std::string expected = e2e::StringTableText(c.textKey);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Text(In(Dialog(dump, c.dialog), "text_arenadialog_content"), "text"), expected);
}

// In the Login case the update check passes through to the simulator, so the client gets past it
// and meets the slow reply only when it logs in.
INSTANTIATE_TEST_SUITE_P(
    Replies, WelcomeDripE2e,
    ::testing::Values(DripCase{"UpdateCheck", "client_ver", "dialog_welcome_updateretry", "update_timeout"},
                      DripCase{"Login", "device_login", "dialog_welcome_login", "login_timeout"}),
    [](const ::testing::TestParamInfo<DripCase>& info) { return std::string(info.param.name); });

}  // namespace
