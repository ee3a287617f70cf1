/*
 * Runs a two-fighter game one frame at a time, and draws and sounds its current state. A tick
 * turns pads into movement, pushes overlapping bodies apart, lands attacks and then checks for the
 * end of the round; computer fighters get a pad made up for them, so both kinds follow the same
 * movement code. Rendering only reads the state. Sound effects are queued by game events and mixed
 * out later by synthAudio, which shares the random generator with the computer player.
 */
#include "FightGame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

constexpr float kFloor = 600.f;       // y of the floor on screen
constexpr float kWalk = 9.f;          // pixels a frame
// Upward speed at take-off, in pixels a frame. With kGravity a jump peaks about 162 pixels up on
// its 14th frame and lands on the 29th, high enough to pass the height limits in separate and
// resolveHits.
constexpr float kJump = 22.f;
constexpr float kGravity = 1.6f;
constexpr int kAttackFrames = 8;
// An attack starts at 8 and is counted down in the same tick, so the counter reads 7, 6, 5, 4 and
// the blow can land on the fourth tick.
constexpr int kHitFrame = 4;          // the frame of an attack that can land
constexpr float kPunchReach = 130.f, kKickReach = 170.f;
constexpr int kPunchDamage = 6, kKickDamage = 9;
constexpr int kStunFrames = 6;
constexpr float kLeftWall = 80.f, kRightWall = 1200.f;
constexpr float kBodyWidth = 70.f;

enum SoundKind { kSoundHit = 1, kSoundBlock = 2, kSoundSwing = 3, kSoundBeep = 4, kSoundGong = 5 };

const Rgba kP1Colour{220, 60, 50, 255}, kP2Colour{50, 110, 220, 255};

}  // namespace

FightGame::FightGame() { setIdle(caption_); }

// Replaces both fighters completely, so names, health and pads are cleared and both become
// computer-played. They start 240 pixels either side of the screen's centre.
void FightGame::setIdle(const std::string& caption) {
    phase_ = Phase::Idle;
    caption_ = caption;
    f_[0] = FighterState();
    f_[1] = FighterState();
    f_[0].x = 400;
    f_[1].x = 880;
    f_[1].facing = -1;
}

void FightGame::startRound(const std::string& p1, bool p1Computer, const std::string& p2, bool p2Computer,
                           int countdownSeconds, int roundSeconds) {
    // Used as a reset; the Idle phase it sets is replaced below.
    setIdle(caption_);
    f_[0].name = p1;
    f_[0].computer = p1Computer;
    f_[1].name = p2;
    f_[1].computer = p2Computer;
    // Negative countdowns count as none, and a round lasts at least one second. Three seconds
    // become 90 frames.
    countdownFrames_ = std::max(0, countdownSeconds) * kFps;
    roundFrames_ = std::max(1, roundSeconds) * kFps;
    winner_ = -1;
    phase_ = countdownFrames_ > 0 ? Phase::Countdown : Phase::Fighting;
    if (phase_ == Phase::Fighting) sound(kSoundGong);
}

void FightGame::setComputer(int slot, bool computer) {
    if (slot < 0 || slot > 1) return;
    f_[slot].computer = computer;
    if (computer) f_[slot].pad = PadState();
}

void FightGame::setPad(int slot, const PadState& pad) {
    if (slot < 0 || slot > 1 || f_[slot].computer) return;
    f_[slot].pad = pad;
}

int FightGame::secondsLeft() const {
    // Rounded up, so 61 frames show as 3, 60 as 2 and the last frame still as 1.
    if (phase_ == Phase::Countdown) return (countdownFrames_ + kFps - 1) / kFps;
    if (phase_ == Phase::Fighting) return (roundFrames_ + kFps - 1) / kFps;
    return 0;
}

void FightGame::sound(int kind) {
    // Effects leave the list only in synthAudio; the cap keeps it from growing when ticks run
    // without sound being fetched. Further effects are dropped.
    if (voices_.size() < 16) voices_.push_back({kind, 0});
}

void FightGame::computerPad(int i) {
    FighterState& me = f_[i];
    const FighterState& other = f_[1 - i];
    PadState p;
    float dist = std::fabs(other.x - me.x);
    // One roll from 0 to 99 decides the whole frame. In range and not under attack, 0-5 kicks,
    // 6-17 punches, 18-21 steps back and the rest waits. Against a running attack, 0-39 blocks and
    // the rest does nothing.
    int roll = static_cast<int>(rng_() % 100);
    if (dist > kPunchReach - 10) {
        p.buttons |= other.x > me.x ? pad::kRight : pad::kLeft;
        if (roll < 3) p.buttons |= pad::kUp;
    } else if (other.attackFrames > 0 && roll < 40) {
        p.buttons |= pad::kB;
    } else if (roll < 18) {
        p.buttons |= roll < 6 ? pad::kX : pad::kA;
    } else if (roll < 22) {
        p.buttons |= other.x > me.x ? pad::kLeft : pad::kRight;
    }
    me.pad = p;
}

// Applies one frame of the fighter's pad, then moves it. Stun takes away control, but gravity, a
// running attack's countdown and the wall limits still apply.
void FightGame::stepFighter(int i) {
    FighterState& me = f_[i];
    const FighterState& other = f_[1 - i];
    const PadState& p = me.pad;
    bool onFloor = me.y <= 0.f;
    me.facing = other.x >= me.x ? 1 : -1;
    if (me.stunFrames > 0) {
        --me.stunFrames;
        // Slides away from the opponent: 6 stunned frames of 4 pixels make 24.
        me.x -= me.facing * 4.f;
    } else {
        // Blocking needs the floor and no running attack, and it rules out walking, jumping and
        // attacking in the same frame.
        me.blocking = onFloor && (p.buttons & (pad::kB | pad::kDown)) && me.attackFrames == 0;
        float move = 0;
        if (p.buttons & pad::kLeft || p.lx < -16000) move -= kWalk;
        if (p.buttons & pad::kRight || p.lx > 16000) move += kWalk;
        if (!me.blocking) me.x += move;
        if (onFloor && (p.buttons & pad::kUp || p.ly > 16000) && !me.blocking) me.vy = kJump;
        // Only buttons that were up in the previous frame count, so holding A gives one punch
        // rather than one after another.
        const uint16_t pressed = p.buttons & ~me.lastButtons;
        const bool trigger = p.rightTrigger > 128 && !me.lastKickTrigger;
        if (me.attackFrames == 0 && !me.blocking && ((pressed & (pad::kA | pad::kX | pad::kY)) || trigger)) {
            me.attackFrames = kAttackFrames;
            me.kick = (pressed & (pad::kX | pad::kY)) != 0 || trigger;
            me.hitDone = false;
            sound(kSoundSwing);
        }
    }
    // Recorded during stun too, so a button pressed while stunned and still held does not start an
    // attack when the stun ends.
    me.lastButtons = p.buttons;
    me.lastKickTrigger = p.rightTrigger > 128;
    if (me.attackFrames > 0) --me.attackFrames;
    me.y += me.vy;
    // Gravity is skipped for a fighter standing on the floor, whose speed stays 0.
    if (me.y > 0.f || me.vy > 0.f) me.vy -= kGravity;
    if (me.y <= 0.f) {
        me.y = 0.f;
        me.vy = 0.f;
    }
    me.x = std::min(kRightWall, std::max(kLeftWall, me.x));
}

void FightGame::separate() {
    // Bodies do not pass through each other on the floor.
    FighterState& a = f_[0];
    FighterState& b = f_[1];
    float dx = b.x - a.x;
    if (std::fabs(dx) >= kBodyWidth || std::fabs(a.y - b.y) > 100.f) return;
    // Each body gives way by half the overlap: 50 pixels apart, both move 10 to reach 70.
    float push = (kBodyWidth - std::fabs(dx)) / 2.f;
    float dir = dx >= 0 ? 1.f : -1.f;
    a.x -= dir * push;
    b.x += dir * push;
    for (FighterState* f : {&a, &b}) f->x = std::min(kRightWall, std::max(kLeftWall, f->x));
    // With a at the left wall (80) and b at 100, the push sends b to 125 while a is held at 80;
    // the gap of 45 is still too small, so b goes to 150.
    if (std::fabs(b.x - a.x) < kBodyWidth) {  // against a wall: the other one gives way
        if (a.x <= kLeftWall) b.x = a.x + kBodyWidth;
        else if (b.x >= kRightWall) a.x = b.x - kBodyWidth;
        else if (b.x <= kLeftWall) a.x = b.x + kBodyWidth;
        else if (a.x >= kRightWall) b.x = a.x - kBodyWidth;
    }
}

// Tests both attackers in turn. The first hit's stun or damage does not cancel the other, so two
// blows can land in the same tick.
void FightGame::resolveHits() {
    for (int i = 0; i < 2; ++i) {
        FighterState& a = f_[i];
        FighterState& d = f_[1 - i];
        if (a.attackFrames != kAttackFrames - kHitFrame || a.hitDone) continue;
        float reach = a.kick ? kKickReach : kPunchReach;
        // Distance measured in the attacker's direction; a negative value means the defender is
        // behind.
        float dx = (d.x - a.x) * a.facing;
        if (dx < 0 || dx > reach || std::fabs(d.y - a.y) > 120.f) continue;
        a.hitDone = true;
        // A block counts only when facing the attacker. It costs 1 health and causes no stun, and
        // it is not added to the attacker's hits.
        if (d.blocking && d.facing == -a.facing) {
            d.health -= 1;
            sound(kSoundBlock);
        } else {
            d.health -= a.kick ? kKickDamage : kPunchDamage;
            d.stunFrames = kStunFrames;
            ++a.hits;
            sound(kSoundHit);
        }
        // Keeps the health bar's width from going negative and makes a double knock-out equal: 5
        // and 3 health, both punched, end as 0 and 0, a draw.
        d.health = std::max(0, d.health);
    }
}

void FightGame::tick() {
    ++frame_;
    switch (phase_) {
    case Phase::Idle:
        // The attract screen: the two figures spar on their own.
        for (int i = 0; i < 2; ++i) computerPad(i), stepFighter(i);
        return;
    case Phase::Countdown:
        // Checked before counting down, so a three-second countdown beeps at 90, 60 and 30 frames
        // left; the gong follows at 0.
        if (countdownFrames_ % kFps == 0) sound(kSoundBeep);
        if (--countdownFrames_ <= 0) {
            phase_ = Phase::Fighting;
            sound(kSoundGong);
        }
        return;
    case Phase::Fighting:
        for (int i = 0; i < 2; ++i) {
            if (f_[i].computer) computerPad(i);
            stepFighter(i);
        }
        // Bodies are separated before hits are tested, so reach is measured between the positions
        // that will be drawn.
        separate();
        resolveHits();
        --roundFrames_;
        if (f_[0].health <= 0 || f_[1].health <= 0 || roundFrames_ <= 0) {
            phase_ = Phase::Over;
            // When time runs out the higher health wins; equal health is a draw.
            winner_ = f_[0].health == f_[1].health ? -1 : (f_[0].health > f_[1].health ? 0 : 1);
            sound(kSoundGong);
        }
        return;
    case Phase::Over: return;
    }
}

namespace {
// Sky, far hills and the floor never change: drawn once, copied into every frame.
const Canvas& scenery() {
    static const Canvas bg = [] {
        Canvas c(FightGame::kWidth, FightGame::kHeight);
        c.verticalGradient({30, 20, 60, 255}, {200, 120, 80, 255});
        for (int i = 0; i < 8; ++i) c.circle(80 + i * 170, 560, 120 + (i % 3) * 30, {60, 40, 70, 255});
        c.rect(0, static_cast<int>(kFloor), FightGame::kWidth, FightGame::kHeight - static_cast<int>(kFloor), {70, 50, 40, 255});
        c.rect(0, static_cast<int>(kFloor), FightGame::kWidth, 6, {120, 90, 60, 255});
        return c;
    }();
    return bg;
}
}  // namespace

void FightGame::renderHud(Canvas& c) const {
    if (phase_ == Phase::Idle) return;
    // One plate in the free band between the viewers' fighter panels: P1's bar and name on the
    // left, P2's on the right, the round's seconds between them. Bars drain towards the middle.
    c.rect(kHudX, kHudY, kHudW, kHudH, {20, 16, 36, 255});
    constexpr int kPad = 8, kTimerW = 72, kBarY = kHudY + 8, kBarH = 16, kNameY = kHudY + 34, kNameScale = 2;
    // (384 - 16 - 72) / 2 gives bars of 148 pixels, which leaves room for 12 name characters of 12
    // pixels each.
    constexpr int kBarW = (kHudW - 2 * kPad - kTimerW) / 2;
    constexpr int kMaxNameChars = kBarW / (6 * kNameScale);
    for (int i = 0; i < 2; ++i) {
        const int x = i == 0 ? kHudX + kPad : kHudX + kHudW - kPad - kBarW;
        c.rect(x, kBarY, kBarW, kBarH, {60, 56, 70, 255});
        // Multiplied before dividing, since health / kMaxHealth alone would be 0 below full
        // health. Health 50 fills 72 of the 144 inner pixels.
        const int w = (kBarW - 4) * f_[i].health / kMaxHealth;
        c.rect(i == 0 ? x + 2 + (kBarW - 4 - w) : x + 2, kBarY + 2, w, kBarH - 4, {240, 200, 40, 255});
        const std::string name = f_[i].name.substr(0, kMaxNameChars);
        const int nx = i == 0 ? x : x + kBarW - Canvas::textWidth(name, kNameScale);
        c.text(nx, kNameY, name, kNameScale, i == 0 ? Rgba{255, 150, 140, 255} : Rgba{150, 190, 255, 255});
    }
    if (phase_ == Phase::Fighting) {
        std::string t = std::to_string(secondsLeft());
        c.text(kHudX + kHudW / 2 - Canvas::textWidth(t, 4) / 2, kHudY + 6, t, 4, {255, 255, 255, 255});
    }
}

void FightGame::render(Canvas& c) const {
    const Canvas& bg = scenery();
    // The raw copy needs equal dimensions; a canvas of another size gets no background, only the
    // drawing that follows.
    if (c.width() == bg.width() && c.height() == bg.height())
        std::memcpy(c.data(), bg.data(), size_t(bg.width()) * bg.height() * 4);

    for (int i = 0; i < 2; ++i) {
        const FighterState& s = f_[i];
        Rgba body = i == 0 ? kP1Colour : kP2Colour;
        if (s.stunFrames > 0) body = {255, 255, 255, 255};
        // Height counts upward from the floor while screen y grows downward, hence the
        // subtraction.
        int x = static_cast<int>(s.x), foot = static_cast<int>(kFloor - s.y);
        c.rect(x - 30, foot - 170, 60, 110, body);                   // torso
        c.circle(x, foot - 200, 30, {240, 200, 160, 255});           // head
        c.rect(x - 28, foot - 60, 22, 60, {40, 40, 40, 255});        // legs
        c.rect(x + 6, foot - 60, 22, 60, {40, 40, 40, 255});
        if (s.attackFrames > 0) {
            // The limb starts at the body's edge, 30 pixels from the centre, so a punch is drawn
            // 100 long and ends exactly at its reach of 130.
            int reach = static_cast<int>(s.kick ? kKickReach : kPunchReach) - 30;
            int y = s.kick ? foot - 70 : foot - 150;
            int x0 = s.facing > 0 ? x + 30 : x - 30 - reach;
            c.rect(x0, y, reach, 18, {240, 200, 160, 255});
        } else if (s.blocking) {
            c.rect(x + s.facing * 30 - 10, foot - 170, 20, 90, {250, 230, 90, 255});
        }
    }

    renderHud(c);
    std::string t = std::to_string(secondsLeft());
    if (phase_ == Phase::Countdown) c.text(640 - Canvas::textWidth(t, 20) / 2, 260, t, 20, {255, 230, 80, 255});
    if (phase_ == Phase::Over) {
        std::string s = winner_ < 0 ? "DRAW" : "K.O.";
        c.text(640 - Canvas::textWidth(s, 16) / 2, 260, s, 16, {255, 60, 40, 255});
    }
    if (phase_ == Phase::Idle) c.text(640 - Canvas::textWidth(caption_, 5) / 2, 300, caption_, 5, {255, 255, 255, 255});
}

void FightGame::synthAudio(int16_t* out, int frames, int sampleRate) {
    const double twoPi = 6.283185307179586;
    for (int n = 0; n < frames; ++n) {
        double v = 0.04 * std::sin(humPhase_);  // a low hum so the stream always has sound
        // The phase carries over between calls, so the hum continues without a jump at buffer
        // borders.
        humPhase_ += twoPi * 110.0 / sampleRate;
        if (humPhase_ > twoPi) humPhase_ -= twoPi;
        for (Voice& voice : voices_) {
            double t = static_cast<double>(voice.age) / sampleRate;
            double env = std::exp(-t * 18.0);
            switch (voice.kind) {
            // Noise between -1 and 1. Each sample draws from the generator the computer player
            // uses, so the amount of sound synthesized during a hit affects its later choices.
            case kSoundHit: v += 0.5 * env * ((rng_() % 2001) / 1000.0 - 1.0); break;
            case kSoundBlock: v += 0.3 * env * std::sin(twoPi * 900.0 * t); break;
            case kSoundSwing: v += 0.15 * env * std::sin(twoPi * (300.0 + 900.0 * t) * t); break;
            case kSoundBeep: v += (t < 0.12 ? 0.3 : 0.0) * std::sin(twoPi * 880.0 * t); break;
            case kSoundGong: v += 0.4 * std::exp(-t * 3.0) * std::sin(twoPi * 220.0 * t); break;
            }
            ++voice.age;
        }
        // Hum and overlapping effects can add up beyond 1; without the limit the scaled value
        // could leave the int16 range.
        int16_t s = static_cast<int16_t>(std::max(-1.0, std::min(1.0, v)) * 30000.0);
        out[2 * n] = s;
        out[2 * n + 1] = s;
    }
    // Effects are dropped once older than one second, by which time even the slow-fading gong is
    // down to about 5 percent of its starting level.
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [sampleRate](const Voice& v) { return v.age > sampleRate; }),
                  voices_.end());
}

}  // namespace sim
