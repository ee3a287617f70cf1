// The small two-player fighting game the game servers run: two fighters that walk, jump, punch,
// kick and block from a game-pad state, health bars, a round timer, a countdown before the round,
// a simple computer player for a free or bot slot, and synthesized sound.
// Deterministic: one tick() is one frame of 1/30 s; a test drives it frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Canvas.h"

namespace sim {

// The pad state as the client sends it (button mask of the XInput layout, triggers, thumbs).
struct PadState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t lx = 0, ly = 0, rx = 0, ry = 0;
    uint32_t sequence = 0;  // the client's number for this state (0: none); the game ignores it
    uint16_t controller = 0;  // the client's pad index (its device's id); the game ignores it
};

namespace pad {
constexpr uint16_t kUp = 0x0001, kDown = 0x0002, kLeft = 0x0004, kRight = 0x0008, kStart = 0x0010,
                   kBack = 0x0020, kLShoulder = 0x0100, kRShoulder = 0x0200, kA = 0x1000, kB = 0x2000,
                   kX = 0x4000, kY = 0x8000;
}

class FightGame {
public:
    static constexpr int kWidth = 1280, kHeight = 720, kFps = 30;
    static constexpr int kMaxHealth = 100;
    enum class Phase { Idle, Countdown, Fighting, Over };

    struct FighterState {
        std::string name;
        bool computer = true;   // played by the game's own logic
        PadState pad;
        uint16_t lastButtons = 0;  // of the previous frame: an attack starts on a new press
        bool lastKickTrigger = false;
        int health = kMaxHealth;
        float x = 0, y = 0, vy = 0;  // y: height above the floor
        int facing = 1;          // +1 right, -1 left
        int attackFrames = 0;    // > 0 while an attack runs
        bool kick = false;       // the running attack is a kick
        bool hitDone = false;    // the running attack has landed
        int stunFrames = 0;
        bool blocking = false;
        int hits = 0;            // landed hits this round
    };

    FightGame();
    // Starts a round: countdown seconds of countdown (0: fight at once), then roundSeconds of fight.
    void startRound(const std::string& p1, bool p1Computer, const std::string& p2, bool p2Computer,
                    int countdownSeconds, int roundSeconds);
    void setIdle(const std::string& caption);  // no battle: an attract screen
    void setComputer(int slot, bool computer);
    void setPad(int slot, const PadState& pad);
    void tick();

    Phase phase() const { return phase_; }
    const FighterState& fighter(int slot) const { return f_[slot]; }
    int secondsLeft() const;        // of the countdown or the round
    int winner() const { return winner_; }  // once Over: 0, 1, or -1 for a draw
    int64_t frame() const { return frame_; }

    // Draws the current frame: the scene, the HUD, the big captions (countdown, K.O., attract).
    void render(Canvas& canvas) const;
    // Health bars, names and the round timer, alone. They sit in the band at the top centre that
    // the viewers' screens leave free: between the two fighter panels, above the prompts.
    void renderHud(Canvas& canvas) const;
    static constexpr int kHudX = 448, kHudY = 6, kHudW = 384, kHudH = 60;
    // Interleaved stereo s16 for the frames' time; events of the last ticks (hits, countdown) sound here.
    void synthAudio(int16_t* out, int frames, int sampleRate);

private:
    void stepFighter(int i);
    void computerPad(int i);
    void separate();
    void resolveHits();
    void sound(int kind);

    Phase phase_ = Phase::Idle;
    std::array<FighterState, 2> f_;
    std::string caption_ = "WAITING FOR FIGHTERS";
    int countdownFrames_ = 0, roundFrames_ = 0;
    int winner_ = -1;
    int64_t frame_ = 0;
    std::mt19937 rng_{12345};
    // Sound: pending effects, each a kind and a start sample offset; phase of the background hum.
    struct Voice { int kind; int age; };
    std::vector<Voice> voices_;
    double humPhase_ = 0;
};

}  // namespace sim
