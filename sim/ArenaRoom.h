// One arena's fight: a thread that runs the fighting game at 30 frames a second for the arena's
// current battle, publishes every frame and its sound to the RTMP server, hands them to the
// fighters' game-server sessions, and reports the phase and the end of the fight to the World.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FightGame.h"
#include "KeyFramePacer.h"
#include "RtmpPublisher.h"
#include "Model.h"
#include "PadReport.h"

namespace sim {

class World;

// A fighter's game-server session as the room sees it. frame and audio come from the room's thread
// or its encoder thread (one link's calls never overlap), without the room's lock; message from the
// room's thread or a World listener's, often with the room's lock held. None may call back into the
// room. The room drops a link once it reports it is closed.
class FighterLink {
public:
    virtual ~FighterLink() = default;
    virtual void frame(const uint8_t* rgba, int width, int height, int64_t frameIndex) = 0;
    virtual void audio(const int16_t* pcm, int frames, int sampleRate) = 0;
    virtual void message(const GameCommand& command) = 0;
    virtual bool closed() const = 0;
};

struct RoomSettings {
    int countdownSeconds = 5;
    int roundSeconds = 60;
    int kickAfterMs = 30000;      // a connected fighter silent this long is kicked
    int waitFightersMs = 15000;   // how long phase 0 waits for the fighters' sessions
    std::string rtmpUrl;          // empty: do not publish
    int rtmpKbps = 1500;
    bool realTime = true;         // false: run frames as fast as asked by step() (tests)
    bool syncCheck = false;       // the sound-and-picture check from the start (SyncCheck.h)
    // The room's clock for time-outs (kick, waiting for fighters); tests drive their own.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

class ArenaRoom {
public:
    static constexpr int64_t kLiveKeyGapFrames = 8;  // at most about four viewers' key frames a second

    ArenaRoom(World& world, int arenaId, const RoomSettings& settings);
    ~ArenaRoom();
    void start();
    void stop();

    // From the World's listener (any thread): applied at the next frame.
    void battleStarted(const Battle& battle);
    void battleEnded(int battleId);
    // A fighter's session, checked by the game server; replaces an earlier one of the same slot.
    void attach(int battleId, int slot, std::shared_ptr<FighterLink> link);
    void pad(int battleId, int slot, const PadState& state);
    // The running battle's pad reports; false when no battle runs.
    bool padReport(BattlePads* out) const;
    // Control: a message to the fighters (slot -1: both); returns how many got it.
    int inject(int slot, const GameCommand& command);

    // Control: the publisher leaves the RTMP server for `ms` milliseconds (0 ends a pause), as a
    // stalled or crashed encoder would; it publishes again afterwards. Any thread.
    void pausePublishing(int ms);
    bool publishingPaused() const;
    // Control: the live stream's picture size from now on (0, 0: the fight's own), as an encoder
    // restarted at another size would: the publisher leaves and publishes again at that size, on
    // the same stream. Both even, at most 1920 x 1080. Any thread.
    void resizePublishing(int width, int height);
    // A new viewer joins the live stream: its next published frame is a key frame (or, within
    // kLiveKeyGapFrames of the last one asked for, the first frame after that gap). Any thread.
    void requestLiveKeyFrame() { liveKeyWanted_ = true; }
    // The sound-and-picture check (SyncCheck.h) on or off, from the next frame. Any thread.
    void setSyncCheck(bool on) { syncCheck_ = on; }
    bool syncCheck() const { return syncCheck_.load(); }
    // Key frames the live encoder was asked for because of such requests.
    int64_t liveKeyFramesAsked() const { return liveKeysAsked_.load(); }

    int arenaId() const { return arenaId_; }
    int64_t framesRun() const { return frames_.load(); }
    int64_t rtmpBytes() const { return rtmpBytes_.load(); }
    // Runs n frames on the caller's thread (only when not started; tests).
    void step(int n);

private:
    struct Slot {
        int accountId = 0;
        bool bot = false;
        std::shared_ptr<FighterLink> link;
        int linkBattle = 0;  // the battle the link was attached for
        std::chrono::steady_clock::time_point lastInput;
        PadState pad;
        bool padChanged = false;
        int64_t padCount = 0;
        std::chrono::steady_clock::time_point padAt;
        std::vector<uint16_t> recentButtons;  // at most PadReport::kRecent, oldest first
        std::vector<uint16_t> recentControllers;  // the pad index of each of them
        uint32_t appliedSequence = 0;  // of the last pad state the game applied; stamped into frames
    };
    void run();
    void frame();
    void applyPending();
    void beginRound();
    // Records the result, then tells the fighters: game over, or the kick for slot kicked.
    void finish(int winner, const std::string& text, int kicked);
    void send(int slot, const GameCommand& c);
    // Encodes and writes one frame and its sound to the RTMP server, (re)opening it when due.
    void publish(const uint8_t* rgba, const int16_t* pcm, int64_t frameIndex, std::chrono::steady_clock::time_point now);
    std::chrono::steady_clock::time_point now() const;

    World& world_;
    const int arenaId_;
    const RoomSettings settings_;
    FightGame game_;                 // room thread only
    Canvas canvas_{FightGame::kWidth, FightGame::kHeight};  // room thread only
    std::vector<int16_t> pcm_;       // room thread only
    int64_t frameIndex_ = 0;         // room thread only
    bool roundStarted_ = false;      // room thread only
    std::chrono::steady_clock::time_point calledAt_;  // room thread only: phase 0 began
    std::unique_ptr<class TaskThread> encoder_;      // room thread only: the second fighter's encodes
    // The live stream's publishing runs on publishThread_ (or on the room's thread when the room is
    // stepped by a test); the members it uses are that thread's only. The room hands a frame over
    // only while the thread is idle.
    std::unique_ptr<class TaskThread> publishThread_;
    std::vector<uint8_t> publishRgba_;               // the frame handed over
    std::vector<int16_t> publishPcm_;                // and its sound
    std::chrono::steady_clock::time_point nextPublishTry_;
    PublishRetry publishRetry_;      // when nextPublishTry_ is after a failure
    std::unique_ptr<class RtmpPublisher> publisher_;
    int64_t publishBase_ = 0;        // frame index at the publisher's start
    uint32_t publishedSize_ = 0;     // the open publisher's publishSize_ (the publishing thread's)
    std::string names_[2];           // room thread only: the fighters' names of the battle

    std::atomic<bool> syncCheck_{false};
    mutable std::mutex mu_;          // guards everything below
    int battleId_ = 0;
    Slot slots_[2];
    bool pendingStart_ = false;
    Battle pendingBattle_;
    std::vector<std::pair<int, GameCommand>> pendingCommands_;

    std::atomic<bool> liveKeyWanted_{false};      // taken by the next published frame
    KeyFramePacer liveKeys_{kLiveKeyGapFrames};   // the publishing thread's
    std::atomic<int64_t> liveKeysAsked_{0};
    std::atomic<int64_t> publishPausedUntil_{0};  // room clock, ns since its epoch; 0: no pause
    std::atomic<uint32_t> publishSize_{0};        // width << 16 | height; 0: the canvas's
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> frames_{0}, rtmpBytes_{0};
    std::thread thread_;
};

}  // namespace sim
