#include "ArenaBattleScene.h"

#include <cstring>
#include <new>

#include "ArenaEvents.h"
#include "AudioPlayer.h"
#include "AutoLock.h"
#include "DeviceFacts.h"
#include "FFMpegAACDecoder.h"
#include "VideoDecoderChoice.h"
#include "VideoView.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"

namespace {

constexpr size_t kQualityOffset = 36;  // byte offset of the network-quality word in the statistics

int32_t ReadReason(const void* data) {
    int32_t reason = 0;
    if (data) std::memcpy(&reason, data, sizeof reason);
    return reason;
}

}  // namespace

CArenaBattleScene* CArenaBattleScene::create() {
    CArenaBattleScene* scene = new (std::nothrow) CArenaBattleScene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

CArenaBattleScene::~CArenaBattleScene() {
    StopGame();
    delete m_audioDecoder;
    m_audioDecoder = nullptr;
    delete m_videoDecoder;
    m_videoDecoder = nullptr;
    DropAudio();
    m_view = nullptr;
}

bool CArenaBattleScene::StartGame(CVideoView* view, int width, int height) {
    CAutoLock lock(&m_lock);
    if (!view || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return false;
    if (m_gaming) return false;  // one game at a time; StopGame first
    // A game the server ended keeps its connection until now; nothing is attached to a new one.
    DropConnection();

    m_connection = new (std::nothrow) Ostrel::GsConnect();
    if (!m_connection) return false;
    m_view = view;
    m_width = width;
    m_height = height;

    streams::GameSessionInputs in;
    if (!ReadSessionInputs(&in)) {
        m_view = nullptr;
        m_width = m_height = 0;
        return false;
    }
    m_bitrate = streams::InitialBitrate(in.bitrate);
    const Ostrel::GsConnect::Description desc = streams::BuildGameDescription(
        in, static_cast<uint16_t>(width), static_cast<uint16_t>(height), m_bitrate.load());
    if (!m_connection->Start(desc, this, kStartTimeoutMs)) {
        delete m_connection;
        m_connection = nullptr;
        m_view = nullptr;
        m_width = m_height = 0;
        return false;
    }
    m_gaming = true;

    if (!m_audio) m_audio = new (std::nothrow) CAudioPlayer();
    const bool audioRuns = m_audio && m_audio->Start(2, g_samplerate);
    // Decoders of an earlier game were never attached to this connection.
    delete m_audioDecoder;
    delete m_videoDecoder;
    m_audioDecoder = new (std::nothrow) Ostrel::FFMpegAACDecoder(2, g_samplerate, Ostrel::OUT_AUDIO_PCM_S16);
    if (m_audioDecoder && !m_audioDecoder->IsValid()) {
        delete m_audioDecoder;
        m_audioDecoder = nullptr;
    }
    m_videoDecoder = (audioRuns && m_audioDecoder) ? streams::CreateVideoDecoder(ReadDecoderSetting(), view) : nullptr;
    if (!audioRuns || !m_audioDecoder || !m_videoDecoder) {
        delete m_audioDecoder;
        m_audioDecoder = nullptr;
        delete m_videoDecoder;
        m_videoDecoder = nullptr;
        DropAudio();
        m_gaming = false;
        m_connection->Stop(false, kStopTimeoutMs);
        m_view = nullptr;
        m_width = m_height = 0;
        return false;
    }

    m_connection->SetStatisticInterval(kStatisticIntervalMs);
    m_connection->ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), Ostrel::GsConnect::ATTACH);
    m_connection->ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), Ostrel::GsConnect::ATTACH);
    m_connection->ResetDevices(m_audioDecoder, Ostrel::GsConnect::ATTACH);
    m_connection->ResetDevices(m_videoDecoder, Ostrel::GsConnect::ATTACH);
    m_connection->SwitchAVC(true, true, false);
    return true;
}

void CArenaBattleScene::StopGame() {
    const bool wasGaming = m_gaming.exchange(false);
    // A game the server ended or rejected still holds its connection: release it as well.
    if (!wasGaming && !m_connection) return;
    if (m_connection) {
        m_connection->ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), Ostrel::GsConnect::DETACH);
        m_connection->ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), Ostrel::GsConnect::DETACH);
        m_connection->ResetDevices(m_audioDecoder, Ostrel::GsConnect::DETACH);
        m_connection->ResetDevices(m_videoDecoder, Ostrel::GsConnect::DETACH);
    }
    {
        CAutoLock lock(&m_lock);
        DropConnection();
        m_view = nullptr;
        m_width = m_height = 0;
    }
    DropAudio();
}

void CArenaBattleScene::DropConnection() {
    if (!m_connection) return;
    m_connection->Stop(false, kStopTimeoutMs);  // no notify or sink call after it returns
    delete m_connection;
    m_connection = nullptr;
}

void CArenaBattleScene::DropAudio() {
    if (!m_audio) return;
    m_audio->Stop();
    delete m_audio;
    m_audio = nullptr;
}

// --- Input ------------------------------------------------------------------------------------

void CArenaBattleScene::SendGamePadEvent(int controller_index, Ostrel::GsConnect::XINPUT_GAMEPAD pad) {
    if (m_connection) m_connection->SendGamePadEvent(static_cast<uint16_t>(controller_index), pad);
}

void CArenaBattleScene::SendKeyEvent(Ostrel::dev_kb::key_value key, Ostrel::dev_kb::action_v1 action) {
    if (m_connection) m_connection->SendKeyEvent(key, action);
}

void CArenaBattleScene::SendMouseClickEvent(int x, int y, Ostrel::dev_mouse::code_v1 button,
                                            Ostrel::dev_mouse::action_v1 action) {
    if (m_connection) m_connection->SendMouseClick(x, y, button, action);
}

void CArenaBattleScene::SendMouseMoveEvent(int x, int y) {
    if (m_connection) m_connection->SendMouseMove(x, y);
}

void CArenaBattleScene::SendTextInputEvent(std::string text) {
    if (m_connection) m_connection->SendStringInput(text);
}

// --- Library callbacks ------------------------------------------------------------------------

void CArenaBattleScene::OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) {
    switch (type) {
    case Ostrel::GsConnect::GS_MSG_REJECTED:
        m_gaming = false;
        kit::Post(events::kBattleGameRejected, ReadReason(data));
        break;
    case Ostrel::GsConnect::GS_MSG_ENDED: {
        m_gaming = false;
        const int32_t reason = ReadReason(data);
        if (reason == Ostrel::GsConnect::GS_END_KICKED)
            kit::Post(events::kBattleKicked, reason);
        else if (reason == Ostrel::GsConnect::GS_END_GAME_OVER || reason == Ostrel::GsConnect::GS_END_GAME_OVER_FORFEIT)
            kit::Post(events::kBattleGameOver, reason);
        break;
    }
    case Ostrel::GsConnect::GS_MSG_STATISTICS: {
        if (!data) break;
        uint32_t quality = 0;
        std::memcpy(&quality, static_cast<const uint8_t*>(data) + kQualityOffset, sizeof quality);
        // m_connection stays valid while its notify runs: it is cleared only after Stop returned.
        if (quality > kBadNetworkQuality && m_connection) {
            const int bitrate = streams::LoweredBitrate(m_bitrate.load());
            m_bitrate = bitrate;
            m_connection->ResetVideoBitrate(bitrate);
            kit::Post(events::kBattleNetworkBad, bitrate);
        }
        break;
    }
    default:
        break;
    }
}

void CArenaBattleScene::PlayAudio(Ostrel::Audio_DATA_OUT* out) {
    if (m_gaming && m_audio && out && out->data) m_audio->Play(out->data, static_cast<int>(out->length));
    AnnounceStartOnce();
}

void CArenaBattleScene::RenderVideo(Ostrel::Video_DATA_OUT* out) {
    if (m_gaming && m_view && out && out->data && out->width == CVideoView::kWidth &&
        out->height == CVideoView::kHeight && out->length >= CVideoView::kFrameBytes)
        m_view->RenderFrame(CVideoView::kRGBA8888, out->data, CVideoView::kFrameBytes, CVideoView::kWidth,
                            CVideoView::kHeight);
    AnnounceStartOnce();
}

void CArenaBattleScene::AnnounceStartOnce() {
    // The audio and the video thread may both get here first; exactly one wins.
    if (!m_startAnnounced.exchange(true)) kit::Post(events::kBattleGameStart);
}
