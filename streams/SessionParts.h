// The parts a stream session owns (its connection, the two decoders and the audio output) and the
// one way they are released, for a failed start and for the teardown alike: the connection first
// (once it is stopped nothing is delivered to the rest), then the video decoder, the audio decoder
// and last the audio output, stopped. A start builds the parts into a local SessionParts and moves
// them into the scene's member only when every part exists. Engine thread.
#pragma once
#include <memory>
#include <utility>

#include "AudioPlayer.h"
#include "Decoder.h"
#include "GsConnect.h"
#include "RtmpConnect.h"

namespace streams {

// How long a game connection's stop may wait for its threads.
constexpr int kGameStopTimeoutMs = 1000;

// A live connection stops in its destructor; a game connection is stopped explicitly, not
// gracefully, within kGameStopTimeoutMs.
inline void StopConnection(Ostrel::RtmpConnect*) {}
inline void StopConnection(Ostrel::GsConnect* connection) { connection->Stop(false, kGameStopTimeoutMs); }

template <typename Connection>
struct SessionParts {
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Ostrel::I_VideoDecoder> videoDecoder;
    std::unique_ptr<Ostrel::I_AudioDecoder> audioDecoder;
    std::unique_ptr<CAudioPlayer> audio;

    SessionParts() = default;
    SessionParts(const SessionParts&) = delete;
    SessionParts& operator=(const SessionParts&) = delete;
    // Releases what this one holds first (in the release order), then takes the other's parts.
    SessionParts& operator=(SessionParts&& other) {
        if (this == &other) return *this;
        Release();
        connection = std::move(other.connection);
        videoDecoder = std::move(other.videoDecoder);
        audioDecoder = std::move(other.audioDecoder);
        audio = std::move(other.audio);
        return *this;
    }
    ~SessionParts() { Release(); }

    void ReleaseConnection() {
        if (!connection) return;
        StopConnection(connection.get());
        connection.reset();
    }
    void ReleaseDecoders() {
        videoDecoder.reset();
        audioDecoder.reset();
    }
    void ReleaseAudio() {
        if (!audio) return;
        audio->Stop();
        audio.reset();
    }
    void Release() {
        ReleaseConnection();
        ReleaseDecoders();
        ReleaseAudio();
    }
};

}  // namespace streams
