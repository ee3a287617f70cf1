// Base scene of the arena live screen: owns one live viewing session of the arena's RTMP stream,
// its decoders, its audio output and the video view it draws into. The stream is started on
// starter threads (RtmpConnect::Start blocks up to 3 s). A connection that ends (the server went
// away or ended the stream) or a failed attempt (the first one too) is followed by a new attempt
// at once, then again after a backoff growing to a second while the attempts fail; a stream that stalls without its connection ending is restarted by a
// one-second watchdog after more than five seconds without media; "arenainfo_update" restarts it
// while it is down.
//
// Threads: StartLive, StopLive, onExit, the watchdog, the restarts and the update handler run on
// the engine thread; StartLiveInner on starter threads; the sinks and the end report on the
// library's reader thread, which hands the end to the engine thread through the scheduler's queue.
//
// Teardown order (StopLive and onExit): unschedule the watchdog, cut short an attempt in flight,
// wait until no starter thread runs, then under the session lock detach the sinks and decoders and
// release the parts (SessionParts.h: the connection, the decoders, the audio output).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "2d/Scene.h"
#include "EventDecl.h"
#include "Notify.h"
#include "RtmpConnect.h"
#include "SessionParts.h"
#include "StreamSinks.h"

class CVideoView;

class CArenaLiveScene : public engine::Scene, public streams::StreamSinks {
public:
    static constexpr const char* kWatchdogKey = "arenalivetimer";
    static constexpr int kMaxSilentTicks = 5;     // more silent seconds than this restart the stream
    static constexpr int kStartTimeoutMs = 3000;  // one start attempt
    static constexpr size_t kMinUrlLength = 6;    // shorter URLs are never tried
    static constexpr const char* kRestartKey = "arenaliverestart";
    // After the connection ended or an attempt failed: the next attempt this soon, each failed one
    // doubles the wait up to the cap, so a server that is away is asked about once a second.
    static constexpr float kFirstRestartSeconds = 0.1f;
    static constexpr float kMaxRestartSeconds = 1.0f;

    static CArenaLiveScene* create();

    // Engine thread. Sets the session up and begins starting the stream of the current arena's
    // live URL. False (and nothing left behind) for a null view or when a part cannot be made.
    bool StartLive(CVideoView* view);
    // Engine thread. Ends the session; safe on a session that never went live or never started.
    void StopLive();
    bool IsLiving() const { return m_living.load(); }
    CVideoView* GetVideoView() const { return m_view; }

    // Seconds since the last media delivery, as the watchdog counts them.
    int GetSilenceTicks() const { return m_silenceTicks.load(); }
    // Starter threads running or waiting for the session lock.
    int GetStarterCount();
    // Engine thread: restarts of an ended connection are under way (the attempts failed so far).
    bool IsRestarting() const { return m_restartSeconds > 0; }

    void onExit() override;
    const char* getTypeName() const override { return "CArenaLiveScene"; }

    // Sinks (library reader thread).
    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override;
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override;
    // Frames are decoded straight into the view while they are shown.
    CVideoView* FrameView() override { return m_living ? m_view : nullptr; }

protected:
    CArenaLiveScene() = default;
    ~CArenaLiveScene() override;

    // Inputs from the account model (engine thread). The current arena's live URL; false when no
    // arena record can be had.
    virtual bool ReadLiveUrl(std::string* url);
    // The stored decoder setting (0 automatic, 1 platform, 2 software).
    virtual int ReadDecoderSetting();

    // One start attempt (starter thread); true when the stream lives afterwards.
    bool StartLiveInner();
    static void StartLiveInnerRoutine(CArenaLiveScene* scene);

private:
    // Hears the connection's end on the reader thread and hands it to the engine thread; the token
    // keeps a queued hand-over from reaching a scene that is gone.
    class EndReport final : public Ostrel::I_Notify {
    public:
        EndReport(CArenaLiveScene* scene, std::weak_ptr<char> alive) : m_scene(scene), m_alive(std::move(alive)) {}
        void OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) override;
        void OnSendMessage(Ostrel::MSG_DATA_TYPE, const void*) override {}

    private:
        CArenaLiveScene* const m_scene;
        const std::weak_ptr<char> m_alive;
    };

    // Queues `work` for the engine thread, dropped when the scene is gone by then (any thread).
    void OnEngineThread(void (CArenaLiveScene::*work)());
    void OnStreamEnded();
    void OnAttemptFailed();
    void OnAttemptSucceeded();
    void ScheduleRestart();
    void OnWatchdog();
    void OnArenaInfoUpdate();
    // Reads the live URL and starts a starter thread when it is long enough (engine thread).
    void BeginStart();
    bool SpawnStarter();  // false when none could be started
    bool UrlIsPlayable();
    void EndSession(bool forgetView);

    std::mutex m_lock;  // the session lock: start attempts, teardown, m_parts and m_view
    std::mutex m_urlLock;  // guards m_url only, so the update handler never waits behind an attempt
    std::string m_url;     // m_urlLock
    // m_lock, written on the engine thread only; the sinks read the audio output while attached.
    streams::SessionParts<Ostrel::RtmpConnect> m_parts;
    CVideoView* m_view = nullptr;  // m_lock for writes; sinks read it while attached; not owned

    std::atomic<bool> m_living{false};      // written under m_lock (and by the watchdog); read anywhere
    std::atomic<bool> m_releasing{false};   // teardown began: starters waiting for the lock give up
    std::atomic<int> m_silenceTicks{0};     // watchdog and sinks
    float m_restartSeconds = 0;             // engine thread: the last restart wait; 0 when none runs
    const std::shared_ptr<char> m_alive = std::make_shared<char>(0);  // set once; lives with the scene
    EndReport m_endReport{this, m_alive};   // set once; the connection's notify
    // The first sound and picture of an attempt were marked in the latency log (starter resets, sinks set).
    std::atomic<bool> m_firstAudioSeen{false};
    std::atomic<bool> m_firstPictureSeen{false};
    events::EventListeners m_baseEvents;       // engine thread: the base's own "arenainfo_update"

    std::mutex m_starterLock;              // guards m_starters; m_starterDone waits on it
    std::condition_variable m_starterDone;
    int m_starters = 0;                    // m_starterLock: starter threads not yet finished
};
