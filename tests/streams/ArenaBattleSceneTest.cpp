// The game stream scene base against the library's game-server half on loopback: the session's
// description, the bitrate floor and the bad-network rule, the end-of-game messages, the start
// event, and input forwarding.
#include "ArenaBattleScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "MediaClip.h"
#include "StreamTestSupport.h"
#include "VideoView.h"
#include "base/EventDispatcher.h"
#include "server/GsServer.h"

using namespace std::chrono_literals;
using Ostrel::GsConnect;
using Ostrel::server::GsFighterInfo;
using Ostrel::server::GsInputEvent;
using Ostrel::server::GsServer;
using Ostrel::server::GsSessionId;

namespace {

// Accepts every fighter (unless told to refuse) and records what arrives.
class GameServer : public Ostrel::server::I_GsServerHandler {
public:
    // Records the fighter before answering, so a refused handshake is counted as well.
    // RefusedStartIsReportedAndLeavesNoGame relies on this when it expects one fighter and no
    // game.
    int32_t OnAuthorize(const GsFighterInfo& who) override {
        std::lock_guard<std::mutex> lock(mutex);
        fighters.push_back(who);
        // Zero lets the session go on and a nonzero code refuses it, which makes StartGame return
        // false.
        return refuseWith;
    }
    void OnSessionReady(GsSessionId s) override {
        std::lock_guard<std::mutex> lock(mutex);
        ready.push_back(s);
    }
    void OnInput(GsSessionId, const GsInputEvent& e) override {
        std::lock_guard<std::mutex> lock(mutex);
        inputs.push_back(e);
    }
    void OnBitrate(GsSessionId, int32_t kbps) override {
        std::lock_guard<std::mutex> lock(mutex);
        bitrates.push_back(kbps);
    }
    void OnKeyFrameRequest(GsSessionId) override {}
    void OnAvc(GsSessionId, bool, bool, bool) override {}
    void OnSessionClosed(GsSessionId) override {}

    // Runs f while holding the mutex and returns its result by value, so a test gets a copy that
    // later callbacks cannot change. The mutex is not recursive: f must not call locked again, nor
    // wait for something a callback has to record first.
    template <typename F>
    auto locked(F f) {
        std::lock_guard<std::mutex> lock(mutex);
        return f();
    }

    std::mutex mutex;
    // The tests write this without the lock, which is fine as long as it happens before StartGame,
    // when no handshake is reading it.
    int32_t refuseWith = 0;             // mutex (set before sessions)
    std::vector<GsFighterInfo> fighters;  // mutex
    std::vector<GsSessionId> ready;       // mutex
    std::vector<GsInputEvent> inputs;     // mutex
    std::vector<int32_t> bitrates;        // mutex
};

class TestBattleScene : public CArenaBattleScene {
public:
    // Two-step creation: init may fail after the constructor succeeded, and then the object is
    // deleted here. On success the scene is autoreleased, so a caller that wants to keep it must
    // have something retain it.
    static TestBattleScene* create() {
        TestBattleScene* scene = new (std::nothrow) TestBattleScene();
        if (scene && scene->init()) {
            scene->autorelease();
            return scene;
        }
        delete scene;
        return nullptr;
    }
    // When false, ReadSessionInputs fails, which stands for a scene that has no session data to
    // start from.
    bool haveInputs = true;
    streams::GameSessionInputs inputs;
    // Running totals over the scene's whole life. StartGame does not reset them, so a test takes a
    // baseline first and compares against that. They are atomic because the sending thread and the
    // test read them without frameMutex.
    std::atomic<int> frames{0}, chunks{0};

    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override {
        ++chunks;
        CArenaBattleScene::PlayAudio(out);
    }
    // The base class gets the frame first, so whoever wakes in waitForFrame knows that the scene
    // has already handled it.
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override {
        CArenaBattleScene::RenderVideo(out);
        // Counting under the mutex closes the gap between a waiter's check of the predicate and
        // its going to sleep. Without the lock the notification could fall into that gap and be
        // lost.
        std::lock_guard<std::mutex> lock(frameMutex);
        ++frames;
        frameCv.notify_all();
    }
    // Waits until more than `seen` frames were delivered (or the limit passed).
    void waitForFrame(int seen, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(frameMutex);
        // A frame that arrived after the caller read its count but before this wait already
        // satisfies the predicate, so the call returns at once. Running out of time is not
        // reported; the caller simply goes on.
        frameCv.wait_for(lock, limit, [&] { return frames > seen; });
    }
    std::mutex frameMutex;
    std::condition_variable frameCv;

protected:
    bool ReadSessionInputs(streams::GameSessionInputs* in) override {
        if (!haveInputs) return false;
        *in = inputs;
        return true;
    }
    int ReadDecoderSetting() override { return 2; }
};

// SetUp listens for exactly these names and TearDown removes them. An event left out of the list
// would never reach the events vector, and a test that expects no event would then pass without
// having checked it.
const char* const kEvents[] = {"arenabattlegamerejected", "arenabattlekicked", "arenabattlegameover",
                               "arenabattlenetworkbad", "arenabattlegamestart", "arenabattlelinklost"};

// Value initialisation zeroes the remaining fields, so two reports made here differ in
// network_quality alone.
Ostrel::gs_statistics_t Statistics(uint32_t quality) {
    Ostrel::gs_statistics_t s{};
    s.interval_ms = 3000;
    s.network_quality = quality;
    return s;
}

// Runs a real server and a scene in one process. Server callbacks land in handler under its mutex,
// while engine events land in events without a lock, so events may be touched from the engine
// thread only. The handler is declared before the server and therefore outlives it on destruction.
class BattleSceneTest : public streamstest::SceneFixture {
protected:
    GameServer handler;
    GsServer server;
    TestBattleScene* scene = nullptr;
    CVideoView* view = nullptr;
    std::vector<std::string> events;  // engine thread

    void SetUp() override {
        SceneFixture::SetUp();
        // The server has to be running before ArenaInputs is called below, because the inputs copy
        // its port.
        ASSERT_TRUE(server.Start(GsServer::Options{}, &handler));
        auto* dispatcher = director->getEventDispatcher();
        for (const char* name : kEvents)
            dispatcher->addCustomEventListener(name, [this, name](engine::EventCustom* e) {
                // Stored as name, space, value, for example "arenabattlekicked 4", so a single
                // string comparison checks both the event and its number.
                events.push_back(std::string(name) + " " + std::to_string(CArenaBattleScene::GetEventValue(e->getUserData())));
            });
        scene = runScene(TestBattleScene::create());
        ASSERT_NE(scene, nullptr);
        view = CVideoView::create();
        scene->addChild(view);
        scene->inputs = ArenaInputs(streams::PROTOCOL_TCP, 3000);
    }
    void TearDown() override {
        // The scene is null when SetUp failed early, since TearDown runs even then. The game stops
        // before its server does, and the listeners go last because they hold this fixture's
        // pointer and must not outlive it.
        if (scene) scene->StopGame();
        server.Stop();
        for (const char* name : kEvents) director->getEventDispatcher()->removeCustomEventListeners(name);
        SceneFixture::TearDown();
    }

    // The bitrate is passed on as given, even below the floor, so that the scene's own correction
    // is what gets tested.
    streams::GameSessionInputs ArenaInputs(int protocol, int bitrate) {
        streams::GameSessionInputs in;
        in.gsIp = "127.0.0.1";
        in.gsPort = server.Port();
        in.bitrate = bitrate;
        in.gameId = 3;
        in.battleId = 77;
        in.userId = 42;
        in.nickname = "Neo";
        in.deviceId = "dev-1";
        in.loginToken = "tok";
        in.protocol = protocol;
        in.clientType = "android";
        return in;
    }
    // Starts the game and waits until the server can send media to it.
    GsSessionId startAndWaitReady() {
        // Sessions of earlier games stay in ready, so the wait is for growth beyond this count and
        // not for a non-empty list. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value; if no session ever became ready, the result is 0.
        const size_t before = handler.locked([&] { return handler.ready.size(); });
        EXPECT_TRUE(scene->StartGame(view, 1280, 720));
        EXPECT_TRUE(pumpUntil([&] { return handler.locked([&] { return handler.ready.size() > before; }); }, 5000ms));
        return handler.locked([&] { return handler.ready.empty() ? GsSessionId(0) : handler.ready.back(); });
    }
    size_t count(const std::string& prefix) {
        size_t n = 0;
        // The comparison is true or false and adds 1 or 0. Matching on the prefix counts an event
        // whatever value follows its name.
        for (const std::string& e : events) n += e.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

// --- The description --------------------------------------------------------------------------

TEST(GameDescription, PortsFollowTheProtocolSetting) {
    streams::GameSessionInputs in;
    in.gsIp = "10.0.0.1";
    struct Row {
        int port, protocol;
        const char* clientType;
        uint16_t wantPort, wantUdp;
        int32_t wantClientType;
    } rows[] = {
        {7000, streams::PROTOCOL_TCP, "android", 7000, 0, 203},
        {7000, streams::PROTOCOL_UDP, "android", 7000, 7000, 203},
        {7000, 5, "desktop", 7000, 7000, 0},
        {70000, streams::PROTOCOL_UDP, "android", 0, 0, 203},
        {-1, streams::PROTOCOL_TCP, "", 0, 0, 0},
    };
    // The UDP port repeats the TCP port unless the protocol is PROTOCOL_TCP, so the unknown
    // protocol 5 gets 7000 for both. A port outside 16 bits becomes 0 and is not truncated: 70000
    // would otherwise wrap to 4464. Client types other than "android" in the table give 0.
    for (const Row& r : rows) {
        in.gsPort = r.port;
        in.protocol = r.protocol;
        in.clientType = r.clientType;
        GsConnect::Description d = streams::BuildGameDescription(in, 1280, 720, 512);
        EXPECT_EQ(d.port, r.wantPort) << r.port << "/" << r.protocol;
        EXPECT_EQ(d.udpPort, r.wantUdp) << r.port << "/" << r.protocol;
        EXPECT_EQ(d.clientType, r.wantClientType) << r.clientType;
        EXPECT_EQ(d.host, "10.0.0.1");
    }
}

TEST(GameDescription, BitrateFloorAndStep) {
    struct Row {
        int in, initial, lowered;
    } rows[] = {{300, 512, 512}, {512, 512, 512}, {1500, 1500, 512}, {1536, 1536, 512}, {1537, 1537, 513},
                {3000, 3000, 1976}, {-5, 512, 512}};
    // A step takes off 1024 and stops at 512: 1537 gives 513, while 1536 and 1500 both end at 512.
    // The lowered column starts from the initial bitrate and not from the raw input, so 300 is
    // first raised to 512 and then stays there.
    for (const Row& r : rows) {
        EXPECT_EQ(streams::InitialBitrate(r.in), r.initial) << r.in;
        EXPECT_EQ(streams::LoweredBitrate(r.initial), r.lowered) << r.in;
    }
}

// What the game server learns from the handshake, over TCP and over UDP.
TEST_F(BattleSceneTest, TheServerSeesTheDescription) {
    // Both passes use the same scene and server, so this also checks that a scene can start again
    // after StopGame.
    for (int protocol : {streams::PROTOCOL_TCP, streams::PROTOCOL_UDP}) {
        scene->inputs = ArenaInputs(protocol, 300);
        startAndWaitReady();
        ASSERT_TRUE(scene->IsGaming());
        EXPECT_EQ(scene->GetBitrate(), 512);
        // The newest entry belongs to this pass, as the list keeps the fighter of the previous
        // protocol too.
        GsFighterInfo who = handler.locked([&] { return handler.fighters.back(); });
        EXPECT_EQ(who.udp, protocol == streams::PROTOCOL_UDP);
        EXPECT_EQ(who.bitrate, 512) << "an arena bitrate of 300 starts at the floor";
        EXPECT_EQ(who.width, 1280);
        EXPECT_EQ(who.height, 720);
        EXPECT_EQ(who.fps, 30);
        EXPECT_EQ(who.gameId, 3);
        EXPECT_EQ(who.battleId, 77);
        EXPECT_EQ(who.userId, 42);
        EXPECT_EQ(who.deviceId, "dev-1");
        EXPECT_EQ(who.loginToken, "tok");
        EXPECT_EQ(who.nickname, "Neo");
        EXPECT_EQ(who.clientType, 203);
        EXPECT_EQ(who.apiMajor, 4);
        EXPECT_EQ(who.apiMinor, 6);
        EXPECT_EQ(who.gameArgs, "");
        scene->StopGame();
        EXPECT_FALSE(scene->IsGaming());
        EXPECT_EQ(scene->GetVideoView(), nullptr);
    }
}

// Each bad argument is tried while everything else is valid, then the missing session data with
// good arguments. The empty fighters list at the end proves that the refusals happened before any
// handshake.
TEST_F(BattleSceneTest, StartGameRefusesWithoutContactingTheServer) {
    EXPECT_FALSE(scene->StartGame(view, 0, 720));
    EXPECT_FALSE(scene->StartGame(view, 1280, 0));
    EXPECT_FALSE(scene->StartGame(nullptr, 1280, 720));
    scene->haveInputs = false;
    EXPECT_FALSE(scene->StartGame(view, 1280, 720));
    EXPECT_FALSE(scene->IsGaming());
    std::this_thread::sleep_for(100ms);  // a handshake that was sent would have arrived by now
    EXPECT_EQ(handler.locked([&] { return handler.fighters.size(); }), 0u);
}

TEST_F(BattleSceneTest, RefusedStartIsReportedAndLeavesNoGame) {
    handler.refuseWith = 5;
    EXPECT_FALSE(scene->StartGame(view, 1280, 720));
    EXPECT_FALSE(scene->IsGaming());
    // Exactly one handshake arrived, so the server was really asked and the scene did not try
    // again after the refusal.
    EXPECT_EQ(handler.locked([&] { return handler.fighters.size(); }), 1u);
    EXPECT_EQ(scene->GetVideoView(), nullptr);
}

// --- Statistics -------------------------------------------------------------------------------

TEST_F(BattleSceneTest, BadNetworkAbove48LowersTheBitrateStepByStepToTheFloor) {
    startAndWaitReady();
    ASSERT_EQ(scene->GetBitrate(), 3000);
    // 48 is the last value that still counts as good; 49 further down is the first bad one.
    Ostrel::gs_statistics_t fine = Statistics(48);
    scene->OnPostMessage(GsConnect::GS_MSG_STATISTICS, &fine);
    // The predicate never holds, so this just runs the engine for 100 ms. An event wrongly queued
    // by the good report would be delivered by then and fail the check for an empty list.
    pumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(scene->GetBitrate(), 3000);
    EXPECT_TRUE(events.empty());

    Ostrel::gs_statistics_t bad = Statistics(49);
    // From 3000 the steps are 1976 and 952; another 1024 would go below zero, so the floor of 512
    // applies and the fourth report leaves it there.
    const int want[] = {1976, 952, 512, 512};
    for (int b : want) {
        scene->OnPostMessage(GsConnect::GS_MSG_STATISTICS, &bad);
        // The new bitrate must be in place as soon as OnPostMessage returns, whereas the events
        // and the server's record are waited for below.
        EXPECT_EQ(scene->GetBitrate(), b);
    }
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 4; }, 2000ms));
    EXPECT_EQ(events, (std::vector<std::string>{"arenabattlenetworkbad 1976", "arenabattlenetworkbad 952",
                                                "arenabattlenetworkbad 512", "arenabattlenetworkbad 512"}));
    ASSERT_TRUE(pumpUntil([&] { return handler.locked([&] { return handler.bitrates.size() >= 4; }); }, 3000ms));
    // The server is told four times, also when the value stays at 512. Comparing the whole list
    // proves the order too, and that the good report sent nothing.
    EXPECT_EQ(handler.locked([&] { return handler.bitrates; }), (std::vector<int32_t>{1976, 952, 512, 512}));
}

// --- Messages from the game server ------------------------------------------------------------

TEST_F(BattleSceneTest, EndMessagesEndTheGameWithTheirEvents) {
    enum How { Ended, Rejected, Cut };  // Cut: the server closes the link without a message
    struct Row {
        How how;
        int32_t reason;
        const char* want;  // "" : no event
    } rows[] = {
        {Ended, 2, "arenabattlegameover 2"}, {Ended, 9, "arenabattlegameover 9"}, {Ended, 4, "arenabattlekicked 4"},
        {Ended, 3, ""},                       {Rejected, 7, "arenabattlegamerejected 7"},
        {Cut, 100, "arenabattlelinklost 100"},
    };
    // For Ended the reason picks the event: 4 means kicked, 3 is silent, and 2 and 9 are reported
    // as game over. In the Cut row 100 is never sent, as Close takes no reason; it is the value
    // the scene itself reports for a lost link.
    for (const Row& r : rows) {
        events.clear();
        const GsSessionId s = startAndWaitReady();
        ASSERT_TRUE(scene->IsGaming());
        ASSERT_TRUE(r.how == Rejected ? server.SendRejected(s, r.reason)
                    : r.how == Ended  ? server.SendEnded(s, r.reason)
                                      : server.Close(s));
        ASSERT_TRUE(pumpUntil([&] { return !scene->IsGaming(); }, 3000ms)) << r.reason;
        // The game can be over before its event has been delivered, hence the second wait. For a
        // silent reason there is nothing to wait for, so the engine runs for 300 ms to give an
        // unwanted event time to show up.
        if (*r.want) {
            ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }, 2000ms)) << r.reason;
            EXPECT_EQ(events, std::vector<std::string>{r.want});
        } else {
            pumpUntil([] { return false; }, 300ms);
            EXPECT_TRUE(events.empty()) << events.front();
        }
        // Called although the game has already ended, so that the next row starts from a stopped
        // scene.
        scene->StopGame();
    }
}

// --- Media and input --------------------------------------------------------------------------

TEST_F(BattleSceneTest, StartIsAnnouncedOncePerSceneAndInputReachesTheGame) {
    // The clips are encoded once before any session exists, and both games replay the same units.
    ostrel_test::VideoClipSpec spec;
    spec.frames = 20;
    spec.gop = 10;
    ostrel_test::EncodedClip video, audio;
    ASSERT_TRUE(ostrel_test::EncodeH264(spec, &video));
    ASSERT_TRUE(ostrel_test::EncodeAacSine(44100, 2, 440, 20, true, &audio));

    // The second round is what proves "once per scene": events is not cleared between the games,
    // so the count of start events must still be 1 after the second.
    for (int game = 0; game < 2; ++game) {
        const GsSessionId s = startAndWaitReady();
        // The totals carry over from the first game, so progress is measured from here.
        const int frames0 = scene->frames, chunks0 = scene->chunks;
        // Audio and video at the same moment from two threads.
        std::atomic<bool> go{false};
        std::thread a([&] {
            while (!go) std::this_thread::yield();
            for (const auto& u : audio.units) {
                server.SendAudio(s, u.data.data(), u.data.size(), GsServer::CaptureClockUs());
                std::this_thread::sleep_for(10ms);  // paced like a game, within the client's queues
            }
        });
        std::thread v([&] {
            while (!go) std::this_thread::yield();
            // Each frame once the previous one is shown, so that a slow (sanitizer) build never
            // overflows the client's decoder queue.
            for (const auto& u : video.units) {
                // Read before sending. If it were read afterwards, a frame shown very quickly
                // would already be included and the wait would run to its full limit.
                const int shown = scene->frames;
                server.SendVideo(s, u.data.data(), u.data.size(), u.key, GsServer::CaptureClockUs());
                scene->waitForFrame(shown, 1000ms);
            }
        });
        go = true;
        // Both threads are joined before the next ASSERT, because a failing ASSERT leaves the
        // function and destroying a thread that is still joinable ends the whole program.
        a.join();
        v.join();
        // Six new frames and six new chunks are enough; the test does not demand that every unit
        // sent comes out.
        ASSERT_TRUE(pumpUntil([&] { return scene->frames > frames0 + 5 && scene->chunks > chunks0 + 5; }, 5000ms))
            << "frames " << scene->frames << " chunks " << scene->chunks;
        EXPECT_TRUE(pumpUntil([&] { return view->GetQueuedFrameCount() > 0; }, 1000ms)) << "frames reach the view";
        // Gives a second start event, if one were queued, time to arrive before the count.
        pumpUntil([] { return false; }, 100ms);
        EXPECT_EQ(count("arenabattlegamestart"), 1u) << "game " << game;

        GsConnect::XINPUT_GAMEPAD pad{};
        pad.wButtons = GsConnect::GAMEPAD_A | GsConnect::GAMEPAD_DPAD_LEFT;
        pad.sThumbLX = -1200;
        // 0x10002 has a bit above the low 16, so the server should see pad index 2.
        scene->SendGamePadEvent(0x10002, pad);
        scene->SendTextInputEvent("gg");
        // The pad event was sent first and the text second, and the checks on inputs[0] and
        // inputs[1] depend on that order being kept.
        ASSERT_TRUE(pumpUntil([&] { return handler.locked([&] { return handler.inputs.size() >= 2; }); }, 3000ms));
        GsInputEvent first = handler.locked([&] { return handler.inputs[0]; });
        EXPECT_EQ(first.kind, GsInputEvent::Pad);
        EXPECT_EQ(first.padIndex, 2) << "the index is cut to 16 bits";
        EXPECT_EQ(first.pad.wButtons, GsConnect::GAMEPAD_A | GsConnect::GAMEPAD_DPAD_LEFT);
        EXPECT_EQ(first.pad.sThumbLX, -1200);
        EXPECT_EQ(handler.locked([&] { return handler.inputs[1].text; }), "gg");

        scene->StopGame();
        // Emptied after StopGame so that whatever arrives from here on was sent without a game.
        // The second round also needs it, since it looks at positions 0 and 1 again.
        handler.locked([&] {
            handler.inputs.clear();
            return 0;
        });
        scene->SendGamePadEvent(0, pad);
        scene->SendKeyEvent(Ostrel::dev_kb::KEY_NONE, Ostrel::dev_kb::KEY_DOWN);
        scene->SendMouseMoveEvent(1, 2);
        // An event that was sent by mistake needs time to cross the loopback link, so the empty
        // list means something only after this pause.
        pumpUntil([] { return false; }, 200ms);
        EXPECT_TRUE(handler.locked([&] { return handler.inputs.empty(); })) << "nothing is sent after StopGame";
    }
}

}  // namespace
