#include "ArenaLiveScene.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "ArenaEvents.h"
#include "AudioPlayer.h"
#include "AutoLock.h"
#include "DeviceFacts.h"
#include "FFMpegAACDecoder.h"
#include "FrameStamp.h"
#include "LatencyLog.h"
#include "StreamStats.h"
#include "VideoDecoderChoice.h"
#include "VideoView.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Scheduler.h"

namespace {

// One attempt in flight and one waiting for the session lock are enough: a waiting attempt already
// uses the newest URL, more would only pile up behind a 3 s time-out.
constexpr int kMaxStarters = 2;
// While tearing down, how often an attempt in flight is cut short again (one may begin just after).
constexpr auto kStarterPoll = std::chrono::milliseconds(20);

}  // namespace

CArenaLiveScene* CArenaLiveScene::create() {
    CArenaLiveScene* scene = new (std::nothrow) CArenaLiveScene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

CArenaLiveScene::~CArenaLiveScene() {
    // The screen ends the session before it goes; this only keeps a forgotten one from outliving us.
    if (m_parts.connection || m_parts.audio || GetStarterCount() > 0) EndSession(true);
}

bool CArenaLiveScene::StartLive(CVideoView* view) {
    if (!view) return false;
    latency::Mark("live_enter");  // live start is measured from here to the first picture shown
    CAutoLock lock(&m_lock);
    if (m_parts.connection) return false;  // one session at a time; StopLive first

    // Every part into a local first: a part that cannot be made releases the others on return.
    streams::SessionParts<Ostrel::RtmpConnect> parts;
    parts.audio.reset(new (std::nothrow) CAudioPlayer());
    if (!parts.audio || !parts.audio->Start(2, g_samplerate)) return false;
    parts.audioDecoder.reset(new (std::nothrow) Ostrel::FFMpegAACDecoder(2, g_samplerate, Ostrel::OUT_AUDIO_PCM_S16));
    if (!parts.audioDecoder || !parts.audioDecoder->IsValid()) return false;
    parts.videoDecoder.reset(streams::CreateVideoDecoder(ReadDecoderSetting(), view));
    if (!parts.videoDecoder) return false;
    parts.connection.reset(new (std::nothrow) Ostrel::RtmpConnect());
    if (!parts.connection) return false;
    m_parts = std::move(parts);
    m_view = view;
    // Attached before any attempt (attachments outlive Stop and Start): the units that arrive while
    // RtmpConnect::Start still waits for the second stream, often the first key frame, are decoded
    // rather than read past.
    Ostrel::RtmpConnect* connection = m_parts.connection.get();
    connection->ResetDevices(m_parts.audioDecoder.get(), Ostrel::RtmpConnect::ATTACH);
    connection->ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), Ostrel::RtmpConnect::ATTACH);
    connection->ResetDevices(m_parts.videoDecoder.get(), Ostrel::RtmpConnect::ATTACH);
    connection->ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), Ostrel::RtmpConnect::ATTACH);

    if (!m_living) BeginStart();

    if (m_baseEvents.Count() == 0) m_baseEvents.Listen(events::kArenaInfoUpdate, [this] { OnArenaInfoUpdate(); });

    m_silenceTicks = 0;
    schedule([this](float) { OnWatchdog(); }, 1.0f, kWatchdogKey);
    return true;
}

void CArenaLiveScene::BeginStart() {
    if (m_parts.audio) m_parts.audio->Start(2, g_samplerate);  // true at once when still running
    std::string url;
    if (!ReadLiveUrl(&url)) return;
    {
        std::lock_guard<std::mutex> lock(m_urlLock);
        m_url = url;
    }
    if (url.size() < kMinUrlLength) return;
    latency::Mark("live_url");
    SpawnStarter();
}

bool CArenaLiveScene::SpawnStarter() {
    {
        std::lock_guard<std::mutex> lock(m_starterLock);
        if (m_starters >= kMaxStarters) return false;
        ++m_starters;
    }
    try {
        std::thread(&CArenaLiveScene::StartLiveInnerRoutine, this).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_starterLock);
        --m_starters;
        m_starterDone.notify_all();
        return false;
    }
}

bool CArenaLiveScene::UrlIsPlayable() {
    std::lock_guard<std::mutex> lock(m_urlLock);
    return m_url.size() >= kMinUrlLength;
}

int CArenaLiveScene::GetStarterCount() {
    std::lock_guard<std::mutex> lock(m_starterLock);
    return m_starters;
}

void CArenaLiveScene::StartLiveInnerRoutine(CArenaLiveScene* scene) {
    // Queued before the count drops: the token is still held by the scene then.
    scene->OnEngineThread(scene->StartLiveInner() ? &CArenaLiveScene::OnAttemptSucceeded : &CArenaLiveScene::OnAttemptFailed);
    // Notify under the lock: once the count reads 0 the scene may be destroyed at once.
    std::lock_guard<std::mutex> lock(scene->m_starterLock);
    --scene->m_starters;
    scene->m_starterDone.notify_all();
}

bool CArenaLiveScene::StartLiveInner() {
    CAutoLock lock(&m_lock);
    Ostrel::RtmpConnect* connection = m_parts.connection.get();
    if (m_living) return true;
    if (m_releasing || !connection) return false;
    Ostrel::RtmpConnect::Description desc;
    {
        std::lock_guard<std::mutex> urlLock(m_urlLock);
        desc.url = m_url;
    }
    if (desc.url.size() < kMinUrlLength) return false;
    m_firstAudioSeen = false;
    m_firstPictureSeen = false;
    latency::MarkAt("rtmp_connect", stamp::NowUs());
    // The statistics start with the attempt: pictures may come before Start returns.
    media::StreamStats::Get().Reset("RTMP");
    if (!connection->Start(desc, &m_endReport, kStartTimeoutMs)) return false;
    latency::MarkAt("rtmp_open", stamp::NowUs());
    m_living = true;
    m_silenceTicks = 0;
    return true;
}

void CArenaLiveScene::EndReport::OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void*) {
    if (type != Ostrel::RtmpConnect::RTMP_MSG_ENDED) return;
    std::weak_ptr<char> alive = m_alive;
    CArenaLiveScene* scene = m_scene;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([alive, scene] {
        if (alive.lock()) scene->OnStreamEnded();
    });
}

void CArenaLiveScene::OnEngineThread(void (CArenaLiveScene::*work)()) {
    std::weak_ptr<char> alive = m_alive;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([this, alive, work] {
        if (alive.lock()) (this->*work)();
    });
}

// The connection ended by itself: a viewer should not wait for the silence watchdog to notice.
void CArenaLiveScene::OnStreamEnded() {
    if (!m_living || m_releasing || !m_parts.connection) return;  // stopped already, or going away
    {
        // Not long: with the stream living no attempt holds the lock beyond its first check.
        CAutoLock lock(&m_lock);
        // A report of an earlier session that came after a new one started: nothing ended.
        if (!m_living || !m_parts.connection || m_parts.connection->IsRunning()) return;
        m_parts.connection->Stop();
        m_living = false;
    }
    m_restartSeconds = 0;
    ScheduleRestart();
}

void CArenaLiveScene::ScheduleRestart() {
    m_restartSeconds =
        m_restartSeconds <= 0 ? kFirstRestartSeconds : std::min(m_restartSeconds * 2, kMaxRestartSeconds);
    unschedule(kRestartKey);
    scheduleOnce(
        [this](float) {
            if (m_living || !m_parts.connection) return;
            // Every attempt reports back (and a failed one schedules the next); when none can be
            // started now (two are under way, no URL yet), look again after the next wait.
            if (!UrlIsPlayable() || !SpawnStarter()) ScheduleRestart();
        },
        m_restartSeconds, kRestartKey);
}

// A failed attempt, the first one included (the server may be down as the viewer enters), is
// followed by the next after the growing wait rather than by the silence watchdog.
void CArenaLiveScene::OnAttemptFailed() {
    if (!m_living && !m_releasing && m_parts.connection) ScheduleRestart();
}

void CArenaLiveScene::OnAttemptSucceeded() {
    m_restartSeconds = 0;
    unschedule(kRestartKey);
}

void CArenaLiveScene::OnWatchdog() {
    // While restarts of an ended connection run, they are the restart; the watchdog is for a
    // stream that stalls with its connection open.
    if (m_silenceTicks > kMaxSilentTicks && m_restartSeconds <= 0) {
        // Without waiting: when an attempt holds the lock, it is the restart already (and one that
        // just succeeded must not be stopped before its first delivery).
        std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
        if (lock.owns_lock() && m_silenceTicks > kMaxSilentTicks) {
            if (m_living && m_parts.connection) m_parts.connection->Stop();
            m_living = false;
            lock.unlock();
            if (UrlIsPlayable()) SpawnStarter();
        }
    }
    if (GetStarterCount() == 0) ++m_silenceTicks;
}

void CArenaLiveScene::OnArenaInfoUpdate() {
    if (m_living || !m_parts.audio || !m_parts.connection) return;
    BeginStart();
}

// The sinks are called only while attached (from StartLive to the teardown), also while an attempt
// is still in RtmpConnect::Start: the first picture is shown at once.
void CArenaLiveScene::PlayAudio(Ostrel::Audio_DATA_OUT* out) {
    if (!m_firstAudioSeen.exchange(true)) latency::MarkAt("first_audio", stamp::NowUs());
    PlayPcm(m_parts.audio.get(), out);
    m_silenceTicks = 0;
}

void CArenaLiveScene::RenderVideo(Ostrel::Video_DATA_OUT* out) {
    if (out && !m_firstPictureSeen.exchange(true)) {
        // The first picture's unit is the first key frame the decoder could use.
        if (out->receivedUs > 0) latency::MarkAt("first_key_unit", out->receivedUs);
        latency::MarkAt("first_picture", out->decodedUs > 0 ? out->decodedUs : stamp::NowUs());
    }
    ShowFrame(m_view, out);
    m_silenceTicks = 0;
}

void CArenaLiveScene::StopLive() { EndSession(false); }

void CArenaLiveScene::onExit() {
    latency::Mark("live_leave");  // a benchmark tells the road's own screen changes from outages
    EndSession(true);
    engine::Scene::onExit();
}

void CArenaLiveScene::EndSession(bool forgetView) {
    unschedule(kWatchdogKey);
    unschedule(kRestartKey);
    m_restartSeconds = 0;
    m_baseEvents.RemoveAll();

    // No starter may outlive the session: those waiting give up, one in flight is cut short.
    m_releasing = true;
    {
        std::unique_lock<std::mutex> lock(m_starterLock);
        while (m_starters > 0) {
            lock.unlock();
            if (m_parts.connection) m_parts.connection->Stop();
            lock.lock();
            m_starterDone.wait_for(lock, kStarterPoll, [this] { return m_starters == 0; });
        }
    }

    CAutoLock lock(&m_lock);
    if (m_parts.connection) {
        Ostrel::RtmpConnect* connection = m_parts.connection.get();
        connection->ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), Ostrel::RtmpConnect::DETACH);
        connection->ResetDevices(m_parts.videoDecoder.get(), Ostrel::RtmpConnect::DETACH);
        connection->ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), Ostrel::RtmpConnect::DETACH);
        connection->ResetDevices(m_parts.audioDecoder.get(), Ostrel::RtmpConnect::DETACH);
    }
    m_living = false;
    m_parts.Release();
    if (forgetView) m_view = nullptr;
    {
        std::lock_guard<std::mutex> urlLock(m_urlLock);
        m_url.clear();
    }
    m_releasing = false;
}
