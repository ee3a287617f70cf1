// Where a player's sound goes: an SDL audio device, or (when none opens) a silent sink that
// consumes at the real-time rate so the callback chain runs as it would on a device, or nothing
// at all in manual mode, where slDesktopPull drives the player.
#include <chrono>
#include <new>
#include <vector>

#include "Engine.h"
#include "Player.h"

namespace sles {
namespace {
// Frames the device asks for per callback (~11.6 ms at 44.1 kHz): every frame of it is delay, so
// as short as the device keeps up with.
constexpr int kDeviceFrames = 512;
}  // namespace

void SDLCALL Player::sdlCallback(void* userdata, Uint8* stream, int len) {
    if (len > 0) static_cast<Player*>(userdata)->render(stream, static_cast<uint32_t>(len));
}

void Player::openSink() {
    if (m_engine->outputMode() == SL_DESKTOP_OUTPUT_MANUAL) {
        m_sinkKind = SL_DESKTOP_SINK_MANUAL;
        return;
    }
    if (m_engine->deviceAudio()) {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(m_format.sampleRate);
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(m_format.channels);
        want.samples = kDeviceFrames;
        want.callback = &Player::sdlCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to the hardware format if it has to, so render always
        // produces exactly the player's format.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device != 0) {
            m_sinkKind = SL_DESKTOP_SINK_SDL;
            // A rendered stretch waits behind the one buffer the device is playing.
            if (have.freq > 0) m_sinkLatencyUs = 1000000LL * have.samples / have.freq;
            SDL_PauseAudioDevice(m_device, 0);
            return;
        }
    }
    m_sinkKind = SL_DESKTOP_SINK_SILENT;
    m_silentStop = false;
    try {
        m_silentThread = std::thread(&Player::silentSinkLoop, this);
    } catch (const std::exception&) {
        m_sinkKind = SL_DESKTOP_SINK_MANUAL;  // nothing consumes; the player simply stays silent
    }
}

void Player::closeSink() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);  // joins SDL's audio thread: no callback after this
        m_device = 0;
    }
    if (m_silentThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_silentMutex);
            m_silentStop = true;
        }
        m_silentWake.notify_all();
        m_silentThread.join();
    }
}

void Player::silentSinkLoop() {
    using clock = std::chrono::steady_clock;
    const uint32_t chunk = kDeviceFrames * m_format.frameSize;
    const auto period = std::chrono::microseconds(1000000LL * kDeviceFrames / m_format.sampleRate);
    std::vector<uint8_t> scratch(chunk);
    auto next = clock::now();
    std::unique_lock<std::mutex> lock(m_silentMutex);
    while (!m_silentStop) {
        lock.unlock();
        render(scratch.data(), chunk);
        lock.lock();
        next += period;
        m_silentWake.wait_until(lock, next, [this] { return m_silentStop; });
    }
}

}  // namespace sles
