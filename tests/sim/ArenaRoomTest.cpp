// An arena's fight run frame by frame with a manual clock: fighters called and waited for, the
// countdown, phase 1, game over, the kick of a silent fighter, control messages, and the
// sound-and-picture check.
#include <cstdlib>
#include <mutex>

#include "ArenaRoom.h"
#include "FrameStamp.h"
#include "SimFixture.h"
#include "SyncCheck.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Steps an ArenaRoom by hand and checks what it sends to the fighters and does to the battle in
// the world. The fixture owns the clock the room reads, so time passes only in run(), which moves
// it and steps the room. Players join the world's queue, the world starts a battle, and its
// listener hands that event to the room; the test then attaches fake sessions under the battle's
// id. The fakes store what they are given, and assertions look there or at a fresh copy of the
// arena. Each test steps the room once before attaching the first session.
struct FakeFighter : sim::FighterLink {
    std::mutex mu;
    std::vector<sim::GameCommand> messages;
    int frames = 0, audioFrames = 0;
    void frame(const uint8_t*, int w, int h, int64_t) override {
        std::lock_guard<std::mutex> lock(mu);
        if (w == 1280 && h == 720) ++frames;
    }
    void audio(const int16_t*, int n, int) override {
        std::lock_guard<std::mutex> lock(mu);
        audioFrames += n;
    }
    void message(const sim::GameCommand& c) override {
        std::lock_guard<std::mutex> lock(mu);
        messages.push_back(c);
    }
    bool closed() const override { return false; }
    // A negative reason matches all reasons, so has(Ended) is true for a kick (4) as well as for a
    // game over (9).
    bool has(sim::GameCommand::Kind kind, int reason = -1) {
        std::lock_guard<std::mutex> lock(mu);
        for (auto& m : messages)
            if (m.kind == kind && (reason < 0 || m.reason == reason)) return true;
        return false;
    }
};

class ArenaRoomTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        settings.countdownSeconds = 2;
        settings.roundSeconds = 3;
        // About 30 steps of 33.333 ms without input reach this limit, well inside the 3 s round,
        // so a kick can be told from a round that ran out.
        settings.kickAfterMs = 1000;
        settings.waitFightersMs = 5000;
        settings.realTime = false;
        // The room reads the fixture's own time through this pointer, so it must not outlive the
        // fixture; TearDown destroys it first.
        settings.clock = [this] { return now; };
        room = std::make_unique<sim::ArenaRoom>(world(), 101, settings);
        listener.room = room.get();
        world().addListener(&listener);
    }
    void TearDown() override {
        // Cleared before the room is destroyed because the world still has the listener
        // registered; a battle event after that would otherwise reach a dead room.
        listener.room = nullptr;
        room.reset();
        SimFixture::TearDown();
    }
    // Frames advance the manual clock by a frame each.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            // The clock moves first, so the step sees the new time. Thirty steps make 999,990 µs,
            // a hair under a second, so waiting out whole seconds takes an extra frame or two.
            now += std::chrono::microseconds(33333);
            room->step(1);
        }
    }
    sim::Battle battleOf() {
        // A copy taken at the time of the call: phase and id do not follow later steps, so tests
        // call this again after run().
        sim::Arena a;
        world().arena(101, &a);
        return a.battle;
    }
    struct Forward : sim::WorldListener {
        sim::ArenaRoom* room = nullptr;
        void arenaChanged(int) override {}
        void arenaBroadcast(int, const sim::LiveMessage&) override {}
        void battleStarted(int arena, const sim::Battle& b) override {
            // Other arenas' battles are ignored, and so is everything while no room is set, as
            // during teardown or while a test swaps the room.
            if (room && arena == 101) room->battleStarted(b);
        }
        void battleEnded(int arena, int id) override {
            if (room && arena == 101) room->battleEnded(id);
        }
    } listener;
    sim::RoomSettings settings;
    Clock::time_point now = Clock::now();
    std::unique_ptr<sim::ArenaRoom> room;
};

TEST_F(ArenaRoomTest, CalledFightersAreAwaitedThenCountdownPhaseOneAndGameOver) {
    login("dev-r1");
    login("dev-r2");
    int a = world().accountOfDevice("dev-r1"), b = world().accountOfDevice("dev-r2");
    std::string msg;
    world().joinQueue(a, 101, &msg);
    world().joinQueue(b, 101, &msg);
    sim::Battle battle = battleOf();
    ASSERT_EQ(battle.fighters[0].accountId, a);
    ASSERT_EQ(battle.fighters[1].accountId, b);
    EXPECT_EQ(battle.phase, 0);

    auto f1 = std::make_shared<FakeFighter>(), f2 = std::make_shared<FakeFighter>();
    run(1);
    room->attach(battle.id, 0, f1);
    run(10);
    EXPECT_EQ(battleOf().phase, 0) << "P2 has not come yet";
    EXPECT_FALSE(f1->has(sim::GameCommand::Kind::Countdown));
    room->attach(battle.id + 1000, 1, f2);  // a session of another battle is not taken
    run(3);
    EXPECT_EQ(battleOf().phase, 0);
    room->attach(battle.id, 1, f2);
    run(1);
    EXPECT_EQ(battleOf().phase, 1);
    ASSERT_TRUE(f1->has(sim::GameCommand::Kind::Countdown));
    EXPECT_EQ(f1->messages.back().count, 2);
    EXPECT_EQ(f1->messages.back().start, 1);
    EXPECT_TRUE(f2->has(sim::GameCommand::Kind::Countdown));

    // Both keep pressing something so nobody is kicked; the 3 s round ends in game over.
    sim::PadState p;
    // The limit of 180 frames is about 6 s, against 2 s of countdown plus 3 s of round, so a room
    // that never ends the fight fails the checks below instead of looping forever.
    for (int i = 0; i < 6 * 30 && !f1->has(sim::GameCommand::Kind::Ended); ++i) {
        p.buttons = (i % 2) ? sim::pad::kLeft : 0;
        room->pad(battle.id, 0, p);
        room->pad(battle.id, 1, p);
        run(1);
    }
    EXPECT_TRUE(f1->has(sim::GameCommand::Kind::Ended, 9));
    EXPECT_TRUE(f2->has(sim::GameCommand::Kind::Ended, 9));
    EXPECT_GT(f1->frames, 100);
    EXPECT_GT(f1->audioFrames, 100 * 1470);
    sim::Arena arena;
    world().arena(101, &arena);
    EXPECT_FALSE(arena.hasBattle) << "nobody waits, so the battle is over for both";
}

TEST_F(ArenaRoomTest, SilentFighterIsKickedAndLoses) {
    login("dev-k1");
    login("dev-k2");
    login("dev-k3");
    int a = world().accountOfDevice("dev-k1"), b = world().accountOfDevice("dev-k2"), c = world().accountOfDevice("dev-k3");
    std::string msg;
    for (int id : {a, b, c}) world().joinQueue(id, 101, &msg);
    sim::Battle battle = battleOf();
    auto f1 = std::make_shared<FakeFighter>(), f2 = std::make_shared<FakeFighter>();
    run(1);
    room->attach(battle.id, 0, f1);
    room->attach(battle.id, 1, f2);
    run(2 * 30 + 2);  // the countdown
    sim::PadState p;
    // 45 frames pass the 1 s kick limit but not the 3 s round, so the ending seen here cannot come
    // from the round's time running out.
    for (int i = 0; i < 45; ++i) {  // 1.5 s: only P2 gives input
        p.buttons = (i % 2) ? sim::pad::kRight : 0;
        room->pad(battle.id, 1, p);
        run(1);
    }
    EXPECT_TRUE(f1->has(sim::GameCommand::Kind::Ended, 4)) << "kicked";
    EXPECT_FALSE(f1->has(sim::GameCommand::Kind::Ended, 9)) << "a kicked fighter gets no game over";
    EXPECT_TRUE(f2->has(sim::GameCommand::Kind::Ended, 9));
    sim::Battle next = battleOf();
    EXPECT_EQ(next.fighters[1].accountId, b) << "the winner stays";
    EXPECT_EQ(next.fighters[0].accountId, c) << "the next in the queue comes in";
    EXPECT_EQ(next.fighters[1].totalWins, 1);
    EXPECT_NE(next.id, battle.id);
}

TEST_F(ArenaRoomTest, FreeSlotIsPlayedByTheComputerAndControlMessagesReachFighters) {
    login("dev-s1");
    int a = world().accountOfDevice("dev-s1");
    std::string msg;
    world().joinQueue(a, 101, &msg);
    sim::Battle battle = battleOf();
    EXPECT_EQ(battle.fighters[1].accountId, 0);
    auto f1 = std::make_shared<FakeFighter>();
    run(1);
    // inject returns how many sessions it reached; -1 addresses all slots, a slot number just that
    // one.
    EXPECT_EQ(room->inject(-1, sim::GameCommand()), 0) << "nobody attached yet";
    room->attach(battle.id, 0, f1);
    run(1);
    EXPECT_EQ(battleOf().phase, 1) << "the only human is here: the fight begins";

    sim::GameCommand c;
    c.kind = sim::GameCommand::Kind::Rejected;
    c.reason = 1;
    EXPECT_EQ(room->inject(-1, c), 1);
    EXPECT_EQ(room->inject(1, c), 0) << "the computer's slot has no session";
    run(1);
    EXPECT_TRUE(f1->has(sim::GameCommand::Kind::Rejected, 1));

    // Ending the battle from outside sends game over to the fighter.
    ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":0})").ret(), 0);
    run(1);
    EXPECT_TRUE(f1->has(sim::GameCommand::Kind::Ended, 9));
}

// One control request that both ends a running battle and starts the next must leave the next
// one running in the room, whichever request it was.
TEST_F(ArenaRoomTest, ReplacingARunningBattleLeavesTheNewOneRunning) {
    struct Case {
        const char* name;
        bool viaEndBattle;  // else a new battle straight over the old one
    };
    const Case cases[] = {{"battle over battle", false}, {"end with a challenger waiting", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string d[3];
        int id[3];
        for (int i = 0; i < 3; ++i) {
            d[i] = "dev-rp" + std::to_string(n) + "-" + std::to_string(i);
            login(d[i]);
            id[i] = world().accountOfDevice(d[i]);
        }
        ++n;
        std::string msg;
        world().joinQueue(id[0], 101, &msg);
        world().joinQueue(id[1], 101, &msg);
        const sim::Battle old = battleOf();
        ASSERT_EQ(old.fighters[1].accountId, id[1]);
        auto o1 = std::make_shared<FakeFighter>(), o2 = std::make_shared<FakeFighter>();
        run(1);
        room->attach(old.id, 0, o1);
        room->attach(old.id, 1, o2);
        run(2);
        ASSERT_EQ(battleOf().phase, 1) << "the old battle runs";

        if (c.viaEndBattle) {
            // With a third player queued, ending the battle starts the next one within the same
            // request, which is what this case needs.
            world().joinQueue(id[2], 101, &msg);
            ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":0})").ret(), 0);
        } else {
            const std::string body = R"({"arena_id":101,"fighters":[{"account_id":)" + std::to_string(id[2]) +
                                     R"(},{"account_id":)" + std::to_string(id[0]) + "}]}";
            ASSERT_EQ(control("battle", body).ret(), 0);
        }
        // The world has replaced the battle already, before the room is stepped again; the next
        // run(1) must deal with both the end and the start.
        const sim::Battle next = battleOf();
        ASSERT_NE(next.id, old.id);
        ASSERT_EQ(next.phase, 0);
        run(1);
        EXPECT_TRUE(o1->has(sim::GameCommand::Kind::Ended, 9)) << "the old fighters' game is over";

        // The new battle's fighters come and it begins: the room took it as its own.
        auto n1 = std::make_shared<FakeFighter>(), n2 = std::make_shared<FakeFighter>();
        // Sessions are matched by battle id, so a room still holding the old battle would refuse
        // these and the phase would stay 0.
        room->attach(next.id, 0, n1);
        room->attach(next.id, 1, n2);
        run(2);
        EXPECT_EQ(battleOf().id, next.id);
        EXPECT_EQ(battleOf().phase, 1) << "the new battle runs";
        EXPECT_TRUE(n1->has(sim::GameCommand::Kind::Countdown));
        EXPECT_TRUE(n2->has(sim::GameCommand::Kind::Countdown));

        // Empties the arena so that the next case's first two players get slots 0 and 1 again.
        ASSERT_EQ(control("battle", R"({"arena_id":101,"none":true})").ret(), 0);
        run(1);
    }
}

// What a fighter's session is given, frame by frame: the stamp's flash bit and the loudness of the
// frame's sound.
struct RecordingFighter : FakeFighter {
    struct Frame {
        int64_t index = -1;
        bool stamped = false, flash = false;
        int firstLoud = -1;  // the first sample louder than a fifth of full scale
        int peak = 0;
    };
    std::vector<Frame> got;  // guarded by mu
    void frame(const uint8_t* rgba, int w, int h, int64_t index) override {
        std::lock_guard<std::mutex> lock(mu);
        Frame f;
        f.index = index;
        stamp::FrameStamp st;
        f.stamped = stamp::ReadFrame(rgba, w * 4, w, h, &st);
        f.flash = st.flash;
        got.push_back(f);
    }
    // Sound is booked to the latest picture, so this relies on a frame's picture arriving before
    // its sound; sound ahead of the first picture is dropped.
    void audio(const int16_t* pcm, int n, int) override {
        std::lock_guard<std::mutex> lock(mu);
        if (got.empty()) return;
        Frame& f = got.back();
        // n counts samples per channel and the data is interleaved stereo: value 9 of the array
        // belongs to sample 9 / 2 = 4.
        for (int i = 0; i < n * 2; ++i) {
            const int v = std::abs(int(pcm[i]));
            if (v > f.peak) f.peak = v;
            if (v > 32767 / 5 && f.firstLoud < 0) f.firstLoud = i / 2;
        }
    }
};

TEST_F(ArenaRoomTest, SyncCheckFlashesWhereItsToneBurstBegins) {
    settings.roundSeconds = 60;  // the fight outlasts the frames looked at, and its silent fighter stays
    settings.kickAfterMs = 600000;
    // The listener lets go of the old room first, because the assignment below destroys it.
    listener.room = nullptr;
    room = std::make_unique<sim::ArenaRoom>(world(), 101, settings);
    listener.room = room.get();
    login("dev-av");
    std::string msg;
    world().joinQueue(world().accountOfDevice("dev-av"), 101, &msg);
    auto f = std::make_shared<RecordingFighter>();
    run(1);
    room->attach(battleOf().id, 0, f);
    run(5);
    room->setSyncCheck(true);
    // Two whole periods contain two frames whose index is a multiple of kPeriodFrames, wherever
    // the index starts, so at least two flashes are due.
    run(2 * sim::synccheck::kPeriodFrames + 5);
    room->setSyncCheck(false);
    const size_t onUntil = f->got.size();
    // More than a period, so a frame that would have flashed is among those seen with the check
    // off.
    run(sim::synccheck::kPeriodFrames + 2);

    int flashes = 0;
    for (size_t i = 0; i < f->got.size(); ++i) {
        const RecordingFighter::Frame& fr = f->got[i];
        ASSERT_TRUE(fr.stamped) << "frame " << fr.index;
        // The first five frames ran before the check was switched on, so it covers indexes from
        // the first one plus 5 until the recording reached onUntil.
        const bool on = i < onUntil && fr.index >= f->got[0].index + 5;
        const int64_t phase = fr.index % sim::synccheck::kPeriodFrames;
        if (!on) {
            EXPECT_FALSE(fr.flash) << "no flash with the check off, frame " << fr.index;
            continue;
        }
        EXPECT_EQ(fr.flash, phase == 0) << "frame " << fr.index;
        if (phase == 0) {
            ++flashes;
            // Needed beside the limit of 4: a frame with no loud sample has -1, which would pass
            // that one.
            EXPECT_GE(fr.firstLoud, 0) << "the flash's frame sounds the burst, frame " << fr.index;
            EXPECT_LE(fr.firstLoud, 4) << "from its first samples (a sine from 0)";
        } else if (phase < sim::synccheck::kBurstFrames) {
            // A later burst frame starts in mid-wave, so its very first sample is already loud; a
            // tone restarted from 0 at each frame would fail here.
            EXPECT_EQ(fr.firstLoud, 0) << "the burst goes on, frame " << fr.index;
        } else {
            EXPECT_EQ(fr.peak, 0) << "silence between bursts, frame " << fr.index;
        }
    }
    EXPECT_GE(flashes, 2);
    // Off again: the game's own sound is back.
    EXPECT_GT(f->got.back().peak, 0);
}

}  // namespace
}  // namespace simtest
