#include "ArenaLiveScene.h"

#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "ArenaEvents.h"
#include "AudioPlayer.h"
#include "AutoLock.h"
#include "DeviceFacts.h"
#include "FFMpegAACDecoder.h"
#include "VideoDecoderChoice.h"
#include "VideoView.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"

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
    if (m_connection || m_audio || GetStarterCount() > 0) EndSession(true);
}

bool CArenaLiveScene::StartLive(CVideoView* view) {
    if (!view) return false;
    CAutoLock lock(&m_lock);
    if (m_connection) return false;  // one session at a time; StopLive first
    m_view = view;

    m_audio = new (std::nothrow) CAudioPlayer();
    if (!m_audio || !m_audio->Start(2, g_samplerate)) {
        delete m_audio;
        m_audio = nullptr;
        m_view = nullptr;
        return false;
    }

    m_audioDecoder = new (std::nothrow) Ostrel::FFMpegAACDecoder(2, g_samplerate, Ostrel::OUT_AUDIO_PCM_S16);
    if (m_audioDecoder && !m_audioDecoder->IsValid()) {
        delete m_audioDecoder;
        m_audioDecoder = nullptr;
    }
    if (!m_audioDecoder) {
        m_audio->Stop();
        delete m_audio;
        m_audio = nullptr;
        m_view = nullptr;
        return false;
    }

    m_videoDecoder = streams::CreateVideoDecoder(ReadDecoderSetting(), view);
    if (!m_videoDecoder) {
        delete m_audioDecoder;
        m_audioDecoder = nullptr;
        m_audio->Stop();
        delete m_audio;
        m_audio = nullptr;
        m_view = nullptr;
        return false;
    }

    m_connection = new (std::nothrow) Ostrel::RtmpConnect();
    if (!m_connection) {
        delete m_videoDecoder;
        m_videoDecoder = nullptr;
        delete m_audioDecoder;
        m_audioDecoder = nullptr;
        m_audio->Stop();
        delete m_audio;
        m_audio = nullptr;
        m_view = nullptr;
        return false;
    }

    if (!m_living) BeginStart();

    if (m_baseEvents.Count() == 0) m_baseEvents.Listen(events::kArenaInfoUpdate, [this] { OnArenaInfoUpdate(); });

    m_silenceTicks = 0;
    schedule([this](float) { OnWatchdog(); }, 1.0f, kWatchdogKey);
    return true;
}

void CArenaLiveScene::BeginStart() {
    if (m_audio) m_audio->Start(2, g_samplerate);  // true at once when still running
    std::string url;
    if (!ReadLiveUrl(&url)) return;
    {
        std::lock_guard<std::mutex> lock(m_urlLock);
        m_url = url;
    }
    if (url.size() >= kMinUrlLength) SpawnStarter();
}

void CArenaLiveScene::SpawnStarter() {
    {
        std::lock_guard<std::mutex> lock(m_starterLock);
        if (m_starters >= kMaxStarters) return;
        ++m_starters;
    }
    try {
        std::thread(&CArenaLiveScene::StartLiveInnerRoutine, this).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_starterLock);
        --m_starters;
        m_starterDone.notify_all();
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

void* CArenaLiveScene::StartLiveInnerRoutine(void* scene) {
    CArenaLiveScene* self = static_cast<CArenaLiveScene*>(scene);
    self->StartLiveInner();
    // Notify under the lock: once the count reads 0 the scene may be destroyed at once.
    std::lock_guard<std::mutex> lock(self->m_starterLock);
    --self->m_starters;
    self->m_starterDone.notify_all();
    return nullptr;
}

void CArenaLiveScene::StartLiveInner() {
    CAutoLock lock(&m_lock);
    if (m_living || m_releasing || !m_connection) return;
    Ostrel::RtmpConnect::Description desc;
    {
        std::lock_guard<std::mutex> urlLock(m_urlLock);
        desc.url = m_url;
    }
    if (desc.url.size() < kMinUrlLength) return;
    if (!m_connection->Start(desc, nullptr, kStartTimeoutMs)) return;
    m_living = true;
    m_silenceTicks = 0;
    m_connection->ResetDevices(m_audioDecoder, Ostrel::RtmpConnect::ATTACH);
    m_connection->ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), Ostrel::RtmpConnect::ATTACH);
    m_connection->ResetDevices(m_videoDecoder, Ostrel::RtmpConnect::ATTACH);
    m_connection->ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), Ostrel::RtmpConnect::ATTACH);
}

void CArenaLiveScene::OnWatchdog() {
    if (m_silenceTicks > kMaxSilentTicks) {
        // Without waiting: when an attempt holds the lock, it is the restart already (and one that
        // just succeeded must not be stopped before its first delivery).
        std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
        if (lock.owns_lock() && m_silenceTicks > kMaxSilentTicks) {
            if (m_living && m_connection) m_connection->Stop();
            m_living = false;
            lock.unlock();
            if (UrlIsPlayable()) SpawnStarter();
        }
    }
    if (GetStarterCount() == 0) ++m_silenceTicks;
}

void CArenaLiveScene::OnArenaInfoUpdate() {
    if (m_living || !m_audio || !m_connection) return;
    BeginStart();
}

void CArenaLiveScene::PlayAudio(Ostrel::Audio_DATA_OUT* out) {
    CAudioPlayer* audio = m_audio;
    if (m_living && audio && out && out->data) audio->Play(out->data, static_cast<int>(out->length));
    m_silenceTicks = 0;
}

void CArenaLiveScene::RenderVideo(Ostrel::Video_DATA_OUT* out) {
    CVideoView* view = m_view;
    if (m_living && view && out && out->data && out->width == CVideoView::kWidth &&
        out->height == CVideoView::kHeight && out->length >= CVideoView::kFrameBytes)
        view->RenderFrame(CVideoView::kRGBA8888, out->data, CVideoView::kFrameBytes, CVideoView::kWidth,
                          CVideoView::kHeight);
    m_silenceTicks = 0;
}

void CArenaLiveScene::StopLive() { EndSession(false); }

void CArenaLiveScene::onExit() {
    EndSession(true);
    engine::Scene::onExit();
}

void CArenaLiveScene::EndSession(bool forgetView) {
    unschedule(kWatchdogKey);
    m_baseEvents.RemoveAll();

    // No starter may outlive the session: those waiting give up, one in flight is cut short.
    m_releasing = true;
    {
        std::unique_lock<std::mutex> lock(m_starterLock);
        while (m_starters > 0) {
            lock.unlock();
            if (m_connection) m_connection->Stop();
            lock.lock();
            m_starterDone.wait_for(lock, kStarterPoll, [this] { return m_starters == 0; });
        }
    }

    CAutoLock lock(&m_lock);
    if (m_living && m_connection) {
        m_connection->ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), Ostrel::RtmpConnect::DETACH);
        m_connection->ResetDevices(m_videoDecoder, Ostrel::RtmpConnect::DETACH);
        m_connection->ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), Ostrel::RtmpConnect::DETACH);
        m_connection->ResetDevices(m_audioDecoder, Ostrel::RtmpConnect::DETACH);
    }
    m_living = false;
    // The connection goes first: its destructor stops it, so nothing is delivered to what follows.
    delete m_connection;
    m_connection = nullptr;
    delete m_videoDecoder;
    m_videoDecoder = nullptr;
    delete m_audioDecoder;
    m_audioDecoder = nullptr;
    if (m_audio) {
        m_audio->Stop();
        delete m_audio;
        m_audio = nullptr;
    }
    if (forgetView) m_view = nullptr;
    {
        std::lock_guard<std::mutex> urlLock(m_urlLock);
        m_url.clear();
    }
    m_releasing = false;
}
