// Game pads through SDL's own controller path, end to end: SDL virtual joysticks attached inside
// the running client (the script's `vpad` commands) arrive, are mapped and scaled by SDL, reach the
// screens through the engine's input glue and, in a battle, the simulator's game, whose record of
// the pad state (buttons, sticks, triggers and the controller index of each state) is read from
// its control interface. Each step of a script waits at a sync point until the test has seen the
// game's record and lets it go on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <rapidjson/document.h>

#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "E2eSupport.h"
#include "automation/VirtualPads.h"

namespace {

using e2e::Tree;

// The first game, its first arena (101), sign up: with the keyboard.
const char* const kRoadByKeys =
    "scene CArenaMainScene 30\nwait 0.8\nkey 35\nscene CRegionScene 15\nuntil item_regionlay_0 10\nwait 0.5\n"
    "key 35\nscene CArenaLiveSsfivScene 15\nuntil button_arenalivessfiv_left_signup 10\nkey 35\n"
    "scene CArenaBattleSsfivScene 30\n";

// What the game received last from the client's fighter.
struct GamePad {
    bool present = false;
    long long count = 0;
    int buttons = 0, controller = -1, leftTrigger = 0, rightTrigger = 0, lx = 0, ly = 0, rx = 0, ry = 0;
};

class PadE2e : public e2e::ClientTest {
protected:
    void SetUp() override {
        e2e::SimulatorOptions o;
        o.game = true;
        o.extraArgs = {"--countdown", "1", "--round", "90", "--kick-after-ms", "120000"};
        StartSimulator(o, "pad");
    }

    // A sync point in the script: it holds there until the test lets it go.
    std::string Step(const std::string& name) const {
        return "dump " + Path("sync-" + name + ".json") + "\nawait " + Path("go-" + name) + " 60\n";
    }
    // Waits for the script at `name`, then for `seen` to hold of the game's record; lets it go.
    bool Reach(const std::string& name, const std::function<bool(const GamePad&)>& seen, GamePad* last = nullptr) {
        const bool arrived = Watch([&] { return Exists("sync-" + name + ".json"); }, 90);
        GamePad p;
        const bool ok = arrived && Watch([&] {
                            p = Pad();
                            return p.present && seen(p);
                        }, 20);
        if (last) *last = p;
        std::ofstream(Path("go-" + name)) << "go";
        EXPECT_TRUE(arrived) << "the script did not reach " << name;
        if (!ok) ADD_FAILURE() << "at " << name << ", the simulator's log ends:\n" << sim->log().substr(sim->log().size() > 3000 ? sim->log().size() - 3000 : 0);
        return ok;
    }

    std::future<e2e::ClientRun> Play(const std::string& script) {
        e2e::ClientOptions o;
        o.limitSeconds = 150;
        o.stderrPath = Path("client.err");
        return LaunchWith(script, o);
    }
    // The device id the client's SDL gave the pad in `slot` (from its log line).
    int DeviceOf(int slot) {
        int id = -1;
        Watch([&] {
            std::ifstream in(Path("client.err"));
            std::string line;
            const std::regex form("automation: vpad " + std::to_string(slot) + " is device ([0-9]+)");
            std::smatch m;
            while (std::getline(in, line))
                if (std::regex_search(line, m, form)) id = std::stoi(m[1]);
            return id >= 0;
        }, 60);
        return id;
    }

    GamePad Pad() {
        GamePad p;
        const rapidjson::Document d = State();
        if (!d.IsObject() || !d.HasMember("arenas") || !d.HasMember("accounts")) return p;
        int me = 0;
        for (const auto& a : d["accounts"].GetArray())
            if (a["device_id"].GetString() == device) me = a["id"].GetInt();
        for (const auto& a : d["arenas"].GetArray()) {
            if (a["id"].GetInt() != 101 || !a.HasMember("battle")) continue;
            for (const auto& f : a["battle"]["fighters"].GetArray()) {
                if (f["account_id"].GetInt() != me || !f.HasMember("pad")) continue;
                const auto& pad = f["pad"];
                p.present = pad["count"].GetInt64() > 0;
                p.count = pad["count"].GetInt64();
                p.buttons = pad["buttons"].GetInt();
                p.controller = pad["controller"].GetInt();
                p.leftTrigger = pad["left_trigger"].GetInt();
                p.rightTrigger = pad["right_trigger"].GetInt();
                p.lx = pad["lx"].GetInt(), p.ly = pad["ly"].GetInt(), p.rx = pad["rx"].GetInt(), p.ry = pad["ry"].GetInt();
            }
        }
        return p;
    }

    void Finish(std::future<e2e::ClientRun>& run) {
        const e2e::ClientRun r = run.get();
        EXPECT_EQ(r.status, 0) << r.stderrText << "\nsimulator:\n" << sim->log();
    }
};

constexpr int kA = 0x1000, kB = 0x2000, kY = 0x8000, kRight = 0x0008;

TEST_F(PadE2e, APadThatArrivesOnTheWelcomeScreenWorksAtOnceAllTheWayIntoTheFight) {
    auto run = Play(
        "vpad attach 0\n" + Dump("welcome.json") +
        "scene CArenaMainScene 30\nwait 0.8\n"
        "vpad button 0 a 1\nvpad button 0 a 0\nscene CRegionScene 15\nuntil item_regionlay_0 10\nwait 0.5\n"
        "vpad button 0 a 1\nvpad button 0 a 0\nscene CArenaLiveSsfivScene 15\nuntil button_arenalivessfiv_left_signup 10\n"
        "vpad button 0 a 1\nvpad button 0 a 0\nscene CArenaBattleSsfivScene 30\n"
        "vpad button 0 dpright 1\n" + Step("right") + "vpad button 0 a 1\n" + Step("a") +
        "vpad button 0 dpright 0\nvpad button 0 a 0\n" + Step("released") + "quit\n");
    const int pad = DeviceOf(0);
    ASSERT_GE(pad, 0);
    EXPECT_TRUE(Reach("right", [&](const GamePad& p) { return p.buttons == kRight && p.controller == pad; }));
    EXPECT_TRUE(Reach("a", [&](const GamePad& p) { return p.buttons == (kRight | kA) && p.controller == pad; }));
    EXPECT_TRUE(Reach("released", [&](const GamePad& p) { return p.buttons == 0 && p.controller == pad; }));
    Finish(run);
    const auto welcome = e2e::LoadDump(Path("welcome.json"));
    EXPECT_EQ(e2e::Text(&welcome, "scene"), "CWelcomeScene") << "the pad arrived on the welcome screen";
}

TEST_F(PadE2e, PadsArriveAndLeaveMidBattleEachWithItsOwnDeviceAndALeavingPadReleasesWhatItHeld) {
    auto run = Play(std::string(kRoadByKeys) + "vpad attach 0\nvpad button 0 a 1\n" + Step("first") +
                    "vpad attach 1\nvpad button 1 b 1\nvpad axis 1 leftx 32767\n" + Step("second") +
                    "vpad axis 0 leftx -32768\n" + Step("both-push") +
                    // The first pad goes with A held and its stick pushed: A goes, B stays, and the
                    // stick is at rest, as when it is let go (the last change of a stick wins).
                    "vpad detach 0\n" + Step("first-gone") + "vpad detach 1\n" + Step("second-gone") + "quit\n");
    const int first = DeviceOf(0);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(Reach("first", [&](const GamePad& p) { return p.buttons == kA && p.controller == first; }));
    const int second = DeviceOf(1);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Reach("second", [&](const GamePad& p) {
        return p.buttons == (kA | kB) && p.lx == 32767 && p.controller == second;
    })) << "the second pad sends the whole state under its own id";
    EXPECT_TRUE(Reach("both-push", [&](const GamePad& p) { return p.lx == -32767 && p.controller == first; }));
    GamePad last;
    EXPECT_TRUE(Reach("first-gone", [&](const GamePad& p) {
        return p.buttons == kB && p.lx == 0 && p.controller == first;
    }, &last)) << "the removed pad's A is released, under its id; got buttons " << last.buttons << " lx " << last.lx;
    EXPECT_TRUE(Reach("second-gone", [&](const GamePad& p) {
        return p.buttons == 0 && p.lx == 0 && p.controller == second;
    }, &last)) << "got buttons " << last.buttons << " lx " << last.lx;
    Finish(run);
}

TEST_F(PadE2e, SticksAndTriggersReachTheGameAcrossTheirWholeRange) {
    // SDL's raw values on the pad's wire and what the game must see: sticks up positive, both ends
    // the same full scale; a trigger's wire runs over the whole axis, at rest at -32768 (SDL maps it
    // to 0..32767), and reaches the game as an 8-bit pressure. Each step moves every axis at once
    // (the computer fights meanwhile: the round is short).
    struct Move {
        const char* axis;
        int raw;
        int GamePad::*field;
        int expected;
    };
    const std::vector<std::vector<Move>> steps = {
        {{"leftx", 32767, &GamePad::lx, 32767}, {"lefty", -32768, &GamePad::ly, 32767},
         {"rightx", -16384, &GamePad::rx, -16384}, {"righty", 100, &GamePad::ry, -100},
         {"lefttrigger", 32767, &GamePad::leftTrigger, 255}, {"righttrigger", -32000, &GamePad::rightTrigger, 3}},
        {{"leftx", -32768, &GamePad::lx, -32767}, {"lefty", 32767, &GamePad::ly, -32767},
         {"rightx", 32767, &GamePad::rx, 32767}, {"righty", -32768, &GamePad::ry, 32767},
         {"lefttrigger", 16384, &GamePad::leftTrigger, 191}, {"righttrigger", 32767, &GamePad::rightTrigger, 255}},
        {{"leftx", 1234, &GamePad::lx, 1234}, {"lefty", 0, &GamePad::ly, 0},
         {"lefttrigger", 0, &GamePad::leftTrigger, 127}, {"righttrigger", -32768, &GamePad::rightTrigger, 0}},
        {{"leftx", 0, &GamePad::lx, 0}, {"rightx", 0, &GamePad::rx, 0}, {"righty", 0, &GamePad::ry, 0},
         {"lefttrigger", -32768, &GamePad::leftTrigger, 0}},
    };
    std::string script = std::string(kRoadByKeys) + "vpad attach 0\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        for (const Move& m : steps[i]) script += "vpad axis 0 " + std::string(m.axis) + " " + std::to_string(m.raw) + "\n";
        script += Step("axes" + std::to_string(i));
    }
    auto run = Play(script + "quit\n");
    const int pad = DeviceOf(0);
    for (size_t i = 0; i < steps.size(); ++i) {
        GamePad last;
        const bool ok = Reach("axes" + std::to_string(i), [&](const GamePad& p) {
            if (p.controller != pad) return false;
            for (const Move& m : steps[i])
                if (p.*m.field != m.expected) return false;
            return true;
        }, &last);
        EXPECT_TRUE(ok) << "step " << i;
        if (!ok) {
            for (const Move& m : steps[i]) EXPECT_EQ(last.*m.field, m.expected) << m.axis << " " << m.raw;
        }
    }
    Finish(run);
}

// The nodes of a dump that show the focus (focused, or drawn highlighted), each by its path of
// names: the cards of a page view share their widgets' names.
void Focused(const rapidjson::Value& node, const std::string& path, std::set<std::string>* out) {
    if (!node.IsObject()) return;
    const std::string here = path + "/" + (node.HasMember("name") && node["name"].IsString() ? node["name"].GetString() : "");
    auto flag = [&](const char* f) { return node.HasMember(f) && node[f].IsBool() && node[f].GetBool(); };
    if (flag("focused") || flag("highlighted")) out->insert(here);
    if (node.HasMember("children"))
        for (const auto& c : node["children"].GetArray()) Focused(c, here, out);
}
std::set<std::string> FocusOf(const rapidjson::Document& dump) {
    std::set<std::string> names;
    if (dump.IsObject()) Focused(Tree(dump), "", &names);
    return names;
}

TEST_F(PadE2e, TheLeftStickMovesTheFocusFromNinetyEightPercentOfItsReach) {
    // 0.98 of 32767 is 32111.66: 32111 is just under, 32112 just over; SDL's Y axis points down.
    auto run = Play("vpad attach 0\nscene CArenaMainScene 30\nwait 0.8\n" + Dump("start.json") +
                    "vpad axis 0 leftx 32111\nvpad axis 0 leftx 0\n" + Dump("under.json") +
                    "vpad axis 0 leftx 32112\nvpad axis 0 leftx 0\nwait 0.6\n" + Dump("over.json") +
                    "vpad axis 0 leftx -32768\nvpad axis 0 leftx 0\nwait 0.6\n" + Dump("back.json") +
                    "vpad axis 0 lefty 32767\nvpad axis 0 lefty 0\nwait 0.6\n" + Dump("down.json") +
                    "vpad axis 0 lefty -32768\nvpad axis 0 lefty 0\nwait 0.6\n" + Dump("up.json") + "quit\n");
    Finish(run);
    const auto start = FocusOf(e2e::LoadDump(Path("start.json")));
    ASSERT_FALSE(start.empty()) << "something has the focus";
    EXPECT_EQ(FocusOf(e2e::LoadDump(Path("under.json"))), start) << "0.97 of full scale does nothing";
    const auto over = FocusOf(e2e::LoadDump(Path("over.json")));
    EXPECT_NE(over, start) << "0.98 moves the focus right";
    EXPECT_EQ(FocusOf(e2e::LoadDump(Path("back.json"))), start) << "the far left end moves it back";
    const auto down = FocusOf(e2e::LoadDump(Path("down.json")));
    EXPECT_NE(down, start) << "the stick down (SDL's positive Y) moves the focus down";
    EXPECT_NE(FocusOf(e2e::LoadDump(Path("up.json"))), down) << "and up moves it again";
}

// A pad SDL knows no mapping for is a game controller only through the user's mapping string in
// SDL_GAMECONTROLLERCONFIG, which the client's SDL reads at start; then its raw buttons mean what
// the string says. The same kind of pad without a mapping sends nothing.
TEST_F(PadE2e, AUsersMappingFromSdlsVariableIsHonoured) {
    using engine::automation::VirtualPads;
    const std::string guid = VirtualPads::GuidOf(0, VirtualPads::Kind::Joystick);
    ASSERT_FALSE(guid.empty()) << "SDL's virtual joysticks";
    ASSERT_NE(guid, VirtualPads::GuidOf(1, VirtualPads::Kind::Joystick));
    // Buttons numbered backwards, so a mapping that is not honoured shows.
    const std::string mapping = guid + ",Users stick,a:b5,b:b4,x:b3,y:b2,back:b6,start:b7,dpup:b8,dpdown:b9,dpleft:b10,"
                                       "dpright:b11,leftshoulder:b12,rightshoulder:b13,leftx:a0,lefty:a1,rightx:a2,"
                                       "righty:a3,lefttrigger:a4,righttrigger:a5,";
    setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1);
    auto run = Play(std::string(kRoadByKeys) + "vpad attach 0 joystick\nvpad button 0 5 1\n" + Step("a") +
                    "vpad button 0 5 0\nvpad button 0 2 1\n" + Step("y") + "vpad button 0 2 0\n" + Step("none") +
                    "vpad attach 1 joystick\nvpad button 1 5 1\nvpad button 1 2 1\n" + Dump("unmapped.json") +
                    "vpad button 0 4 1\n" + Step("b") + "quit\n");
    const int pad = DeviceOf(0);
    ASSERT_GE(pad, 0);
    EXPECT_TRUE(Reach("a", [&](const GamePad& p) { return p.buttons == kA && p.controller == pad; })) << "b5 is A";
    EXPECT_TRUE(Reach("y", [&](const GamePad& p) { return p.buttons == kY; })) << "b2 is Y";
    GamePad quiet;
    EXPECT_TRUE(Reach("none", [&](const GamePad& p) { return p.buttons == 0; }, &quiet));
    // The unmapped stick's presses come before B: had they been sent, the game would have seen
    // states between the release and B.
    GamePad last;
    EXPECT_TRUE(Reach("b", [&](const GamePad& p) { return p.buttons == kB; }, &last)) << "b4 is B";
    EXPECT_EQ(last.count, quiet.count + 1) << "the stick without a mapping sent nothing";
    Finish(run);
    unsetenv("SDL_GAMECONTROLLERCONFIG");
}

}  // namespace
