// The fighting game, frame by frame: movement, attacks, blocking, the countdown and the end of a
// round; and the pictures it draws and the sound it makes.
#include <gtest/gtest.h>

#include <cmath>

#include "FightGame.h"

namespace simtest {
namespace {

using sim::FightGame;
using sim::PadState;
namespace pad = sim::pad;

PadState press(uint16_t buttons) {
    PadState p;
    p.buttons = buttons;
    return p;
}

class FightGameTest : public ::testing::Test {
protected:
    // Two human fighters, no countdown: the round runs from the first frame.
    void SetUp() override { game.startRound("ANN", false, "BOB", false, 0, 60); }
    // Advances the game by whole frames. The pads keep their last setPad state meanwhile, so a
    // button set before the call stays held throughout.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) game.tick();
    }
    // Walks P1 next to P2.
    void closeIn() {
        // P1 walks until the gap is 100 or less. The 200-frame cap keeps a fighter that never gets
        // there from hanging the test, and the pad is released afterwards so that P1 does not walk
        // on into the next step.
        game.setPad(0, press(pad::kRight));
        for (int i = 0; i < 200 && game.fighter(1).x - game.fighter(0).x > 100; ++i) game.tick();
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
    stick.lx = 32000;
    game.setPad(0, stick);
    float left = game.fighter(0).x;
    run(5);
    EXPECT_GT(game.fighter(0).x, left);
    game.setPad(0, press(pad::kUp));
    run(3);
    EXPECT_GT(game.fighter(0).y, 0.f);
    game.setPad(0, PadState());
    run(60);
    EXPECT_EQ(game.fighter(0).y, 0.f) << "lands again";
}

TEST_F(FightGameTest, AttacksHurtAndBlockingHalvesThem) {
    struct Case { uint16_t attack; bool block; int minDamage; int maxDamage; };
    const Case cases[] = {
        {pad::kA, false, 5, 7},   // punch
        {pad::kX, false, 8, 10},  // kick
        {pad::kA, true, 1, 1},    // blocked punch
        {pad::kX, true, 1, 1},    // blocked kick
    };
    for (const Case& c : cases) {
        // Starts a new round by hand, since gtest calls SetUp once per test and not once per case.
        // Health and positions would otherwise carry over.
        SetUp();
        closeIn();
        game.setPad(1, c.block ? press(pad::kB) : PadState());
        // P2's block is held for one frame before the attack begins.
        run(1);
        int before = game.fighter(1).health;
        game.setPad(0, press(c.attack));
        // The button stays down for all 12 frames, yet only one hit may land: two punches of at
        // least 5 would make 10 and break the limit of 7.
        run(12);
        int damage = before - game.fighter(1).health;
        EXPECT_GE(damage, c.minDamage) << c.attack << " block " << c.block;
        EXPECT_LE(damage, c.maxDamage) << c.attack << " block " << c.block;
    }
}

TEST_F(FightGameTest, OutOfReachMisses) {
    int before = game.fighter(1).health;
    // Without closeIn the fighters stand at their starting distance, too far for a punch.
    game.setPad(0, press(pad::kA));
    run(12);
    EXPECT_EQ(game.fighter(1).health, before);
}

TEST_F(FightGameTest, KnockOutEndsTheRoundWithAWinner) {
    closeIn();
    for (int i = 0; i < 400 && game.phase() == FightGame::Phase::Fighting; ++i) {
        // P1 keeps walking right to stay in reach, while the kick is down on frames 0, 10, 20 and
        // so on. Letting go in between makes each one a new press.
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
    // Exactly the countdown's frames: the last tick must already give Fighting with the full 2
    // seconds on the clock.
    for (int i = 0; i < 3 * FightGame::kFps; ++i) g.tick();
    EXPECT_EQ(g.phase(), FightGame::Phase::Fighting);
    EXPECT_EQ(g.secondsLeft(), 2);
    for (int i = 0; i < 2 * FightGame::kFps; ++i) g.tick();
    EXPECT_EQ(g.phase(), FightGame::Phase::Over);
    // -1 means no winner. Neither pad was touched, so both fighters end with equal health.
    EXPECT_EQ(g.winner(), -1);
}

TEST(FightGameRound, ComputerPlayersFightToAnEnd) {
    FightGame g;
    g.startRound("CPU1", true, "CPU2", true, 0, 60);
    g.setPad(0, press(pad::kLeft));  // ignored: computer slot
    // One frame beyond the 60-second limit, so the round must be over by knock-out or by the
    // clock.
    for (int i = 0; i < 60 * FightGame::kFps + 1 && g.phase() != FightGame::Phase::Over; ++i) g.tick();
    EXPECT_EQ(g.phase(), FightGame::Phase::Over);
    EXPECT_LT(g.fighter(0).health + g.fighter(1).health, 2 * FightGame::kMaxHealth) << "somebody got hit";
}

TEST(FightGameRound, RendersFightersAndHealthBarsAndMakesSound) {
    FightGame g;
    g.startRound("A", false, "B", false, 0, 60);
    sim::Canvas c(FightGame::kWidth, FightGame::kHeight);
    g.render(c);
    auto px = [&](int x, int y) {
        // Four bytes per pixel, row after row: (100, 45) starts at byte (45 * width + 100) * 4.
        const uint8_t* p = c.data() + (size_t(y) * c.width() + x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(px(100, 45), (std::array<int, 3>{240, 200, 40})) << "P1's full health bar";
    const auto& f = g.fighter(0);
    EXPECT_EQ(px(static_cast<int>(f.x), 600 - 120), (std::array<int, 3>{220, 60, 50})) << "P1's red torso";

    // 1470 steps at 44100 Hz last a thirtieth of a second, with two samples for each.
    std::vector<int16_t> pcm(1470 * 2);
    g.synthAudio(pcm.data(), 1470, 44100);
    double energy = 0;
    // Absolute values, because positive and negative samples would cancel out in a plain sum.
    for (int16_t s : pcm) energy += std::abs(s);
    EXPECT_GT(energy, 0);
}

}  // namespace
}  // namespace simtest
