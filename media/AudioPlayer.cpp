/*
 * Runs at most one device output player at a time, behind a stopped flag and a mutex. Start builds
 * the player and publishes it, Play feeds it from the writer thread without taking the mutex, and
 * Stop withdraws and deletes it. PlayAudio is the connection's way into Play and drops empty
 * chunks first.
 */
#include "AudioPlayer.h"

#include <climits>
#include <cmath>
#include <new>

#include "AutoLock.h"
#include "DeviceFacts.h"

namespace {
constexpr int kMaxSampleRate = 96000;
}  // namespace

CAudioPlayer::~CAudioPlayer() { Stop(); }

bool CAudioPlayer::Start(int channels, int sample_rate) {
    CAutoLock guard(&m_lock);
    if (!m_stopped.load()) return true;
    if (channels != 1 && channels != 2) return false;
    if (sample_rate < 1 || sample_rate > kMaxSampleRate) return false;
    CSLESPlayer* player = new (std::nothrow) CSLESPlayer();
    if (!player) return false;
    m_channels = channels;
    m_sampleRate = sample_rate;
    if (!player->Start(channels, 0, g_samplerate, g_sampleframes)) {
        delete player;
        m_channels = 2;
        m_sampleRate = 44100;
        return false;
    }
    // Each run begins at gain 1.0, since Stop resets it and SetVolume refuses while stopped.
    player->SetVolume(m_gain);
    // Published before the flag is cleared, so a Play that sees the flag down finds a player.
    m_player.store(player);
    m_stopped.store(false);
    return true;
}

void CAudioPlayer::Stop() {
    CAutoLock guard(&m_lock);
    if (m_stopped.load()) return;
    m_stopped.store(true);
    // Play takes no lock, so nothing here waits for a Write in progress; the source has to be
    // quiet before the delete.
    CSLESPlayer* player = m_player.exchange(nullptr);
    player->Stop();
    delete player;
    m_channels = 2;
    m_sampleRate = 44100;
    m_gain = 1.0;
}

bool CAudioPlayer::Play(const unsigned char* data, int len) {
    if (m_stopped.load(std::memory_order_acquire)) return false;
    // Null when Stop has run between the two loads; the chunk is then refused.
    CSLESPlayer* player = m_player.load(std::memory_order_acquire);
    return player && player->Write(reinterpret_cast<const char*>(data), len);
}

bool CAudioPlayer::SetVolume(double gain) {
    CAutoLock guard(&m_lock);
    if (m_stopped.load() || !std::isfinite(gain)) return false;
    m_gain = gain;
    m_player.load()->SetVolume(gain);
    return true;
}

bool CAudioPlayer::IsRunning() const { return !m_stopped.load(); }

int CAudioPlayer::GetChannel() const {
    CAutoLock guard(&m_lock);
    return m_channels;
}

int CAudioPlayer::GetSampleRate() const {
    CAutoLock guard(&m_lock);
    return m_sampleRate;
}

void CAudioPlayer::PlayAudio(Ostrel::Audio_DATA_OUT* out) {
    if (!out || !out->data || out->length == 0) return;
    // A chunk longer than an int could hold is cut; the ring holds far less anyway.
    const int len = out->length > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(out->length);
    Play(out->data, len);
}
