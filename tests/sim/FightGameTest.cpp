// The fighting game, frame by frame: movement, attacks, blocking, the countdown and the end of a
// round; and the pictures it draws and the sound it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "FightGame.h"

namespace simtest {
namespace {

using sim::FightGame;
using sim::PadState;
namespace pad = sim::pad;

// Sets the buttons alone; sticks and triggers keep PadState's defaults, so a test that uses this
// moves a fighter by buttons only.
PadState press(uint16_t buttons) {
    PadState p;
    p.buttons = buttons;
    return p;
}

// googletest builds a new fixture for each TEST_F and calls SetUp first, so no round carries over
// from one test to the next.
class FightGameTest : public ::testing::Test {
protected:
    // Two human fighters, no countdown: the round runs from the first frame.
    void SetUp() override { game.startRound("ANN", false, "BOB", false, 0, 60); }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) game.tick();
    }
    // Walks P1 next to P2.
    void closeIn() {
        game.setPad(0, press(pad::kRight));
        // Stops once the gap is 100 or less. The cap of 200 frames ends the loop even if the
        // fighters never meet, so a broken walk shows up as a failed expectation in the caller and
        // not as a hang.
        for (int i = 0; i < 200 && game.fighter(1).x - game.fighter(0).x > 100; ++i) game.tick();
        // Without the release P1 would go on walking during the frames the caller runs next.
        game.setPad(0, PadState());
    }
    FightGame game;
};

TEST_F(FightGameTest, PadMovesAndJumps) {
    float x = game.fighter(0).x;
    game.setPad(0, press(pad::kLeft));
    run(5);
    EXPECT_LT(game.fighter(0).x, x);
    PadState stick;
    // Close to the 32767 end of a signed 16-bit axis, with no button set, so the movement can only
    // come from the stick.
    stick.lx = 32000;
    game.setPad(0, stick);
    // Taken after the walk to the left, so the comparison below measures the stick's movement
    // alone.
    float left = game.fighter(0).x;
    run(5);
    EXPECT_GT(game.fighter(0).x, left);
    game.setPad(0, press(pad::kUp));
    run(3);
    EXPECT_GT(game.fighter(0).y, 0.f);
    // Up is let go before the long run; held, it could start another jump and leave the fighter in
    // the air at the check. The landing must put y at exactly 0, since the comparison has no
    // tolerance.
    game.setPad(0, PadState());
    run(60);
    EXPECT_EQ(game.fighter(0).y, 0.f) << "lands again";
}

TEST_F(FightGameTest, AttacksHurtAndBlockingHalvesThem) {
    // Both bounds are inclusive. The blocked rows have 1 for both, so a blocked hit must cost
    // exactly one point.
    struct Case { uint16_t attack; bool block; int minDamage; int maxDamage; };
    const Case cases[] = {
        {pad::kA, false, 5, 7},   // punch
        {pad::kX, false, 8, 10},  // kick
        {pad::kA, true, 1, 1},    // blocked punch
        {pad::kX, true, 1, 1},    // blocked kick
    };
    for (const Case& c : cases) {
        // Restarts the round by hand, because googletest calls SetUp once per test and not once
        // per row; damage from one row must not count in the next.
        SetUp();
        closeIn();
        game.setPad(1, c.block ? press(pad::kB) : PadState());
        // One frame with the guard already up, so the block is in place before the health is read
        // and the attack begins.
        run(1);
        int before = game.fighter(1).health;
        game.setPad(0, press(c.attack));
        // The attack button stays down for all 12 frames, yet the upper bounds allow one hit only:
        // two punches would cost at least 10 against a limit of 7, two kicks at least 16 against
        // 10.
        run(12);
        int damage = before - game.fighter(1).health;
        EXPECT_GE(damage, c.minDamage) << c.attack << " block " << c.block;
        EXPECT_LE(damage, c.maxDamage) << c.attack << " block " << c.block;
    }
}

TEST_F(FightGameTest, OutOfReachMisses) {
    int before = game.fighter(1).health;
    // The same punch and the same 12 frames as in the damage test, but without closeIn, so only
    // the distance differs.
    game.setPad(0, press(pad::kA));
    run(12);
    EXPECT_EQ(game.fighter(1).health, before);
}

TEST_F(FightGameTest, KnockOutEndsTheRoundWithAWinner) {
    closeIn();
    for (int i = 0; i < 400 && game.phase() == FightGame::Phase::Fighting; ++i) {
        // Right is held on every frame so that P1 keeps up with P2. Kick is down for one frame in
        // ten (i = 0, 10, 20 and so on), which makes each kick a new press: at most 40 in 400
        // frames.
        game.setPad(0, press(static_cast<uint16_t>(pad::kRight | (i % 10 == 0 ? pad::kX : 0))));
        game.tick();
    }
    ASSERT_EQ(game.phase(), FightGame::Phase::Over);
    EXPECT_EQ(game.fighter(1).health, 0);
    EXPECT_EQ(game.winner(), 0);
}

TEST(FightGameRound, CountdownThenTimerEndsInADraw) {
    FightGame g;
    g.startRound("A", false, "B", false, 3, 2);
    EXPECT_EQ(g.phase(), FightGame::Phase::Countdown);
    EXPECT_EQ(g.secondsLeft(), 3);
    // Exactly 3 * kFps ticks must use up the countdown; secondsLeft then switches from the
    // countdown to the round's own 2 seconds.
    for (int i = 0; i < 3 * FightGame::kFps; ++i) g.tick();
    EXPECT_EQ(g.phase(), FightGame::Phase::Fighting);
    EXPECT_EQ(g.secondsLeft(), 2);
    for (int i = 0; i < 2 * FightGame::kFps; ++i) g.tick();
    EXPECT_EQ(g.phase(), FightGame::Phase::Over);
    // Nobody attacked, so both have equal health when the time runs out, and -1 stands for no
    // winner.
    EXPECT_EQ(g.winner(), -1);
}

TEST(FightGameRound, ComputerPlayersFightToAnEnd) {
    FightGame g;
    g.startRound("CPU1", true, "CPU2", true, 0, 60);
    g.setPad(0, press(pad::kLeft));  // ignored: computer slot
    // One tick more than a full 60-second round, so the loop ends whether a knock-out or the timer
    // decides.
    for (int i = 0; i < 60 * FightGame::kFps + 1 && g.phase() != FightGame::Phase::Over; ++i) g.tick();
    EXPECT_EQ(g.phase(), FightGame::Phase::Over);
    EXPECT_LT(g.fighter(0).health + g.fighter(1).health, 2 * FightGame::kMaxHealth) << "somebody got hit";
}

TEST(FightGameRound, RendersFightersAndHealthBarsAndMakesSound) {
    FightGame g;
    g.startRound("A", false, "B", false, 0, 60);
    sim::Canvas c(FightGame::kWidth, FightGame::kHeight);
    g.render(c);
    // Rows lie top to bottom without padding, four bytes a pixel. In a picture 1280 wide, (500,
    // 22) starts at byte (22 * 1280 + 500) * 4 = 114640. The fourth byte is not compared.
    auto px = [&](int x, int y) {
        const uint8_t* p = c.data() + (size_t(y) * c.width() + x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The two sample points mirror each other about the middle of the picture: 640 - 140 and 640 +
    // 140.
    EXPECT_EQ(px(500, 22), (std::array<int, 3>{240, 200, 40})) << "P1's full health bar";
    EXPECT_EQ(px(780, 22), (std::array<int, 3>{240, 200, 40})) << "P2's full health bar";
    const auto& f = g.fighter(0);
    EXPECT_EQ(px(static_cast<int>(f.x), 600 - 120), (std::array<int, 3>{220, 60, 50})) << "P1's red torso";

    // 1470 samples per channel at 44100 Hz is one thirtieth of a second; the factor 2 makes room
    // for two channels.
    std::vector<int16_t> pcm(1470 * 2);
    g.synthAudio(pcm.data(), 1470, 44100);
    double energy = 0;
    for (int16_t s : pcm) energy += std::abs(s);
    EXPECT_GT(energy, 0);
}

// The viewers' screens lay panels over the picture (1280 x 720, the screens' own size): the two
// fighter panels at the top, the side columns of the live screen, its prompt and reconnect boxes.
// The game's own HUD must lie where none of them is, in every phase, with names of any length.
TEST(FightGameRound, TheHudLiesWhereTheScreensOverlayLeavesThePictureFree) {
    // Covers x to x + w - 1 and y to y + h - 1. Between the two panels, columns 440 to 839 stay
    // free down to row 97, where the top prompt starts.
    struct Box {
        const char* name;
        int x, y, w, h;
    } const overlay[] = {
        {"P1 panel", 210, 0, 230, 90},     {"P2 panel", 840, 0, 230, 90},   {"left column", 0, 0, 190, 720},
        {"right column", 1090, 0, 190, 720}, {"top prompt", 440, 98, 400, 56}, {"reconnect", 440, 168, 400, 44},
    };
    struct Case {
        const char* name;
        int countdown, ticks;
        std::string p1, p2;
    } const cases[] = {
        {"countdown", 3, 10, "A", "B"},
        {"fight, long names", 0, 90, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ZYXWVUTSRQPONMLKJIHGFEDCBA"},
        {"fight, late", 0, 900, "KYO BOT", "IORI BOT"},
        {"over", 0, 3000, "KYO BOT", "IORI BOT"},
    };
    // Marks untouched pixels. The HUD must not draw in this exact colour, or those pixels would
    // count as not drawn.
    const sim::Rgba blank{1, 2, 3, 255};
    for (const Case& k : cases) {
        FightGame g;
        g.startRound(k.p1, true, k.p2, true, k.countdown, 60);
        for (int i = 0; i < k.ticks; ++i) g.tick();
        sim::Canvas hud(FightGame::kWidth, FightGame::kHeight), frame(FightGame::kWidth, FightGame::kHeight);
        hud.fill(blank);
        // The HUD alone and the whole frame are drawn with no tick in between, so both show the
        // same moment and can be compared pixel by pixel.
        g.renderHud(hud);
        g.render(frame);
        int drawn = 0, shownInFrame = 0;
        for (int y = 0; y < hud.height(); ++y)
            for (int x = 0; x < hud.width(); ++x) {
                const uint8_t* p = hud.data() + (size_t(y) * hud.width() + x) * 4;
                if (p[0] == blank.r && p[1] == blank.g && p[2] == blank.b) continue;
                ++drawn;
                const uint8_t* q = frame.data() + (size_t(y) * frame.width() + x) * 4;
                // Equality holds only if the HUD is opaque and on top: a translucent pixel would
                // mix with the blank colour here and with the scene there.
                if (std::equal(p, p + 3, q)) ++shownInFrame;
                for (const Box& b : overlay)
                    if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) {
                        ADD_FAILURE() << k.name << ": HUD pixel (" << x << ", " << y << ") under the " << b.name;
                        // One pixel is enough to report; going on could add a failure for every
                        // pixel of a misplaced text.
                        return;
                    }
            }
        // Keeps a HUD that draws nothing from passing the overlap check.
        EXPECT_GT(drawn, 0) << k.name;
        EXPECT_EQ(shownInFrame, drawn) << k.name << ": the frame shows the HUD as drawn";
    }
}

}  // namespace
}  // namespace simtest
