// The player's identity across starts of the real client, without --device-id: the store and its
// side copy in every state a disk or a user can leave them in, a full disk at the first start,
// and a store found corrupt. Each start must log in as the same player or say why it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "E2eFixture.h"

namespace fs = std::filesystem;

namespace {

using e2e::FindNode;
using e2e::LoadDump;
using e2e::Text;
using e2e::Tree;

constexpr const char* kSideCopy = "deviceuuid";
constexpr const char* kStore = "UserDefault.sqlite";
// A script step that fails unless the app has ended before it times out.
constexpr const char* kAppMustEnd = "until widget_that_never_exists 20\n";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class IdentityE2e : public e2e::ClientTest {
protected:
    void SetUp() override {
        StartSimulator({}, "identity");
        data = Path("data");
        fs::create_directories(data);
    }
    // One start of the client on `data`, with no identifier of the host's unless `given`.
    e2e::ClientRun Start(const std::string& script, const std::string& given = "", long long fileSizeLimit = -1) {
        e2e::ClientOptions options;
        options.dataDir = data;
        options.giveDeviceId = !given.empty();
        options.fileSizeLimit = fileSizeLimit;
        options.limitSeconds = 60;
        const std::string keep = device;
        if (!given.empty()) device = given;
        auto run = LaunchWith(script, options).get();
        device = keep;
        return run;
    }
    // The device ids of the players who logged in (bots and stand-ins never log in over the web).
    std::set<std::string> Players() {
        std::set<std::string> out;
        rapidjson::Document state = State();
        if (!state.IsObject() || !state.HasMember("accounts")) return out;
        for (const auto& a : state["accounts"].GetArray())
            if (a.HasMember("token") && a["token"].IsString() && a["token"].GetStringLength() > 0 &&
                !(a.HasMember("bot") && a["bot"].IsBool() && a["bot"].GetBool()))
                out.insert(a["device_id"].GetString());
        return out;
    }
    std::string SideCopy() const { return ReadAll(data + "/" + kSideCopy); }
    void WriteSideCopy(const std::string& content) const { std::ofstream(data + "/" + kSideCopy) << content; }
    std::vector<std::string> KeptAside() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().filename().string().rfind(std::string(kStore) + ".corrupt-", 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    }

    std::string data;
};

constexpr const char* kToMain = "scene CArenaMainScene 20\n";

// Before: a full data folder at the first start made a new identifier on every launch, failed to
// store it, and logged in as a new player each time (exit status 0, a 0-byte store).
TEST_F(IdentityE2e, AFullDiskAtFirstStartSaysSoAndLogsNobodyIn) {
    const std::string told = e2e::StringTableText("identity_unsaved");
    ASSERT_NE(told.find("%s"), std::string::npos);
    // A file-size limit of 0: every write fails as on a full disk ("File too large").
    const std::string expected = Replace(Replace(told, "%s", data), "%s", "cannot write the file: File too large");
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        const auto run = Start("showing text_arenadialog_content \"" + expected + "\"\n" +
                                   "tap button_arenadialog_ok\n"  // retry: still full
                                   "showing text_arenadialog_content \"" + expected + "\"\n" +
                                   "tap button_arenadialog_cancel\n" + kAppMustEnd,
                               "", 0);
        EXPECT_EQ(run.status, 0) << run.stderrText;
    }
    EXPECT_TRUE(Players().empty());
    EXPECT_EQ(SideCopy(), "");
    EXPECT_FALSE(fs::exists(data + "/" + kSideCopy));

    // Space again: the next start stores an identifier and logs in once with it; the one after
    // logs in as the same player.
    ASSERT_EQ(Start(kToMain).status, 0);
    ASSERT_EQ(Start(kToMain).status, 0);
    const std::set<std::string> players = Players();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(SideCopy(), *players.begin() + "\n");
}

// A start on each state of the two places logs in as the player the header of DeviceIdentity
// names, and leaves both places holding it.
TEST_F(IdentityE2e, EveryStateOfTheStoreAndItsSideCopyLogsInAsTheSamePlayer) {
    // Store and side copy made by a start that was handed "player-a".
    ASSERT_EQ(Start(kToMain, "player-a").status, 0);
    ASSERT_EQ(SideCopy(), "player-a\n");

    struct Step {
        const char* name;
        std::function<void()> before;
        const char* player;
    } steps[] = {
        {"both agree", [] {}, "player-a"},
        {"side copy missing", [this] { fs::remove(data + "/" + kSideCopy); }, "player-a"},
        {"store missing, side copy only", [this] { fs::remove(data + "/" + kStore); }, "player-a"},
        // The store is what setDeviceUuid writes first: a side copy that differs is stale.
        {"they disagree", [this] { WriteSideCopy("player-b\n"); }, "player-a"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const auto run = Start(kToMain);
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(Players(), std::set<std::string>{"player-a"});
        EXPECT_EQ(SideCopy(), "player-a\n");
        EXPECT_TRUE(fs::exists(data + "/" + kStore));
    }
}

// Before: a store found corrupt at open was deleted and started again, and with it went the only
// copy of the identifier: the next login was a new player, without a word.
TEST_F(IdentityE2e, ACorruptStoreIsSetAsideTheUserIsToldAndThePlayerIsKept) {
    ASSERT_EQ(Start(kToMain, "player-k").status, 0);
    const std::string junk(8192, '\x5a');
    std::ofstream(data + "/" + kStore, std::ios::binary | std::ios::trunc) << junk;

    const auto run = Start("shown dialog_welcome_storereset 20\n" + Dump("reset.json") +
                           "tap button_arenadialog_ok\n" + kToMain);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(Players(), std::set<std::string>{"player-k"});
    const std::vector<std::string> kept = KeptAside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(data + "/" + kept[0]), junk);

    const auto dump = LoadDump(Path("reset.json"));
    const rapidjson::Value* dialog = FindNode(Tree(dump), "dialog_welcome_storereset");
    ASSERT_NE(dialog, nullptr);
    const std::string expected =
        Replace(Replace(e2e::StringTableText("store_reset_kept"), "%s", data), "%s", kept[0]);
    EXPECT_EQ(Text(FindNode(*dialog, "text_arenadialog_content"), "text"), expected);

    // Told once: the next start goes straight on.
    ASSERT_EQ(Start(kToMain).status, 0);
    EXPECT_EQ(Players(), std::set<std::string>{"player-k"});
}

}  // namespace
