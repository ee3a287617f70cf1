#include "ArenaBattleScene.h"

#include <cstring>
#include <new>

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
    latency::ClearPadSource();  // it asks this scene
    StopGame();
    m_parts.Release();  // a connection of a refused start, the decoders, the audio output
    m_view = nullptr;
}

bool CArenaBattleScene::StartGame(CVideoView* view, int width, int height) {
    CAutoLock lock(&m_lock);
    if (!view || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return false;
    if (m_gaming) return false;  // one game at a time; StopGame first
    // A game the server ended keeps its connection until now; nothing is attached to a new one.
    m_parts.ReleaseConnection();

    // The parts go into a local first: a failed start releases them all on return.
    streams::SessionParts<Ostrel::GsConnect> parts;
    parts.connection.reset(new (std::nothrow) Ostrel::GsConnect());
    if (!parts.connection) return false;
    streams::GameSessionInputs in;
    if (!ReadSessionInputs(&in)) return false;
    m_bitrate = streams::InitialBitrate(in.bitrate);
    const Ostrel::GsConnect::Description desc = streams::BuildGameDescription(
        in, static_cast<uint16_t>(width), static_cast<uint16_t>(height), m_bitrate.load());
    m_view = view;
    m_width = width;
    m_height = height;
    if (!parts.connection->Start(desc, this, kStartTimeoutMs)) {
        parts.connection.reset();  // not started: nothing to stop
        return Forget();
    }
    m_gaming = true;
    media::StreamStats::Get().Reset(desc.udpPort ? "UDP" : "TCP");
    // The latency log matches the pictures' pad sequence with when this game's connection sent it
    // (asked on the engine thread, where the parts change).
    latency::SetPadSource(in.slot, [this](uint16_t seq) {
        Ostrel::GsConnect* c = m_parts.connection.get();
        return c ? c->PadSentTimeUs(seq) : int64_t(0);
    });

    // An audio output left by a game the server ended is used again.
    parts.audio = m_parts.audio ? std::move(m_parts.audio) : std::unique_ptr<CAudioPlayer>(new (std::nothrow) CAudioPlayer());
    const bool audioRuns = parts.audio && parts.audio->Start(2, g_samplerate);
    parts.audioDecoder.reset(new (std::nothrow) Ostrel::FFMpegAACDecoder(2, g_samplerate, Ostrel::OUT_AUDIO_PCM_S16));
    if (parts.audioDecoder && !parts.audioDecoder->IsValid()) parts.audioDecoder.reset();
    if (audioRuns && parts.audioDecoder) parts.videoDecoder.reset(streams::CreateVideoDecoder(ReadDecoderSetting(), view));
    if (!audioRuns || !parts.audioDecoder || !parts.videoDecoder) {
        m_gaming = false;
        return Forget();  // `parts` stops the connection and releases the rest
    }

    // Decoders of an earlier game were never attached to this connection: they go now.
    m_parts = std::move(parts);
    Ostrel::GsConnect* connection = m_parts.connection.get();
    connection->SetStatisticInterval(kStatisticIntervalMs);
    connection->ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), Ostrel::GsConnect::ATTACH);
    connection->ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), Ostrel::GsConnect::ATTACH);
    connection->ResetDevices(m_parts.audioDecoder.get(), Ostrel::GsConnect::ATTACH);
    connection->ResetDevices(m_parts.videoDecoder.get(), Ostrel::GsConnect::ATTACH);
    connection->SwitchAVC(true, true, false);
    return true;
}

bool CArenaBattleScene::Forget() {
    m_view = nullptr;
    m_width = m_height = 0;
    return false;
}

void CArenaBattleScene::StopGame() {
    const bool wasGaming = m_gaming.exchange(false);
    // A game the server ended or rejected still holds its connection: release it as well.
    if (!wasGaming && !m_parts.connection) return;
    if (Ostrel::GsConnect* connection = m_parts.connection.get()) {
        connection->ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), Ostrel::GsConnect::DETACH);
        connection->ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), Ostrel::GsConnect::DETACH);
        connection->ResetDevices(m_parts.audioDecoder.get(), Ostrel::GsConnect::DETACH);
        connection->ResetDevices(m_parts.videoDecoder.get(), Ostrel::GsConnect::DETACH);
    }
    {
        CAutoLock lock(&m_lock);
        m_parts.ReleaseConnection();  // no notify or sink call after it returns
        m_view = nullptr;
        m_width = m_height = 0;
    }
    latency::Mark("game_stop");  // a benchmark tells a fight's own end from an outage
    m_parts.ReleaseAudio();
}

// --- Input ------------------------------------------------------------------------------------

void CArenaBattleScene::SendGamePadEvent(int controller_index, Ostrel::GsConnect::XINPUT_GAMEPAD pad) {
    if (Ostrel::GsConnect* c = m_parts.connection.get()) c->SendGamePadEvent(static_cast<uint16_t>(controller_index), pad);
}

void CArenaBattleScene::SendKeyEvent(Ostrel::dev_kb::key_value key, Ostrel::dev_kb::action_v1 action) {
    if (Ostrel::GsConnect* c = m_parts.connection.get()) c->SendKeyEvent(key, action);
}

void CArenaBattleScene::SendMouseClickEvent(int x, int y, Ostrel::dev_mouse::code_v1 button,
                                            Ostrel::dev_mouse::action_v1 action) {
    if (Ostrel::GsConnect* c = m_parts.connection.get()) c->SendMouseClick(x, y, button, action);
}

void CArenaBattleScene::SendMouseMoveEvent(int x, int y) {
    if (Ostrel::GsConnect* c = m_parts.connection.get()) c->SendMouseMove(x, y);
}

void CArenaBattleScene::SendTextInputEvent(std::string text) {
    if (Ostrel::GsConnect* c = m_parts.connection.get()) c->SendStringInput(text);
}

// --- Library callbacks ------------------------------------------------------------------------

void CArenaBattleScene::OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) {
    switch (type) {
    case Ostrel::GsConnect::GS_MSG_REJECTED:
        m_gaming = false;
        events::Post(events::kBattleGameRejected, ReadReason(data));
        break;
    case Ostrel::GsConnect::GS_MSG_ENDED: {
        m_gaming = false;
        const int32_t reason = ReadReason(data);
        if (reason == Ostrel::GsConnect::GS_END_KICKED)
            events::Post(events::kBattleKicked, reason);
        else if (reason == Ostrel::GsConnect::GS_END_GAME_OVER || reason == Ostrel::GsConnect::GS_END_GAME_OVER_FORFEIT)
            events::Post(events::kBattleGameOver, reason);
        // A lost link would otherwise leave the screen on its last picture for good.
        else if (reason == Ostrel::GsConnect::GS_END_LINK_LOST || reason == Ostrel::GsConnect::GS_END_PROTOCOL_ERROR)
            events::Post(events::kBattleLinkLost, reason);
        break;
    }
    case Ostrel::GsConnect::GS_MSG_STATISTICS: {
        if (!data) break;
        Ostrel::gs_statistics_t stats;
        std::memcpy(&stats, data, sizeof stats);
        media::StreamStats::Get().OnTransportReport(stamp::NowUs(), stats.datagrams, stats.datagrams_lost,
                                                    stats.transport == 1);
        uint32_t quality = 0;
        std::memcpy(&quality, static_cast<const uint8_t*>(data) + kQualityOffset, sizeof quality);
        // The connection stays valid while its notify runs: it is released only after Stop returned.
        Ostrel::GsConnect* connection = m_parts.connection.get();
        if (quality > kBadNetworkQuality && connection) {
            const int bitrate = streams::LoweredBitrate(m_bitrate.load());
            m_bitrate = bitrate;
            connection->ResetVideoBitrate(bitrate);
            events::Post(events::kBattleNetworkBad, bitrate);
        }
        break;
    }
    default:
        break;
    }
}

void CArenaBattleScene::PlayAudio(Ostrel::Audio_DATA_OUT* out) {
    if (m_gaming) PlayPcm(m_parts.audio.get(), out);
    AnnounceStartOnce();
}

void CArenaBattleScene::RenderVideo(Ostrel::Video_DATA_OUT* out) {
    if (m_gaming) ShowFrame(m_view, out);
    AnnounceStartOnce();
}

void CArenaBattleScene::AnnounceStartOnce() {
    // The audio and the video thread may both get here first; exactly one wins.
    if (!m_startAnnounced.exchange(true)) events::Post(events::kBattleGameStart);
}
