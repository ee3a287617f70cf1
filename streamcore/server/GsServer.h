// Server half of the game-stream protocol (docs/protocols/gs.md), for the simulator's game servers
// and the tests: accepts the fighters' sessions on one port (TCP, and UDP on the same number),
// checks each through the handler, hands their input and requests to it, and sends them encoded
// video and audio, the countdown, and rejection or the end of the game.
//
// Threading contract:
// - Every handler call runs on the server's network thread, one at a time. A handler may call any
//   GsServer operation except Start and Stop; they never block.
// - The Send operations, Sessions and SetDatagramFilter may be called from any thread.
// - After Stop returns no handler call arrives. Stop and the destructor must not be called from
//   inside a handler call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GsConnect.h"

namespace Ostrel::server {

using GsSessionId = uint64_t;

// What a fighter's client said in its handshake.
struct GsFighterInfo {
    GsSessionId session = 0;
    int32_t battleId = 0;
    int32_t userId = 0;
    int32_t gameId = 0;
    std::string deviceId;
    std::string loginToken;
    std::string nickname;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t bitrate = 0;  // kbit/s asked for
    uint16_t fps = 0;
    bool udp = false;  // media and pads over UDP
    int32_t clientType = 0;
    uint16_t apiMajor = 0;
    uint16_t apiMinor = 0;
    std::string gameArgs;
    std::string clientTag;
    std::string peer;  // "address:port" of the TCP session
};

struct GsInputEvent {
    enum Kind { Pad, Key, MouseClick, MouseMove, Text } kind = Pad;
    uint16_t padIndex = 0;            // Pad
    uint32_t padSequence = 0;         // Pad: the client's sequence number of this state
    GsConnect::XINPUT_GAMEPAD pad{};  // Pad
    int32_t key = 0;                  // Key
    int32_t action = 0;               // Key, MouseClick: 0 down, 1 up
    int32_t button = 0;               // MouseClick
    int32_t x = 0, y = 0;             // MouseClick, MouseMove
    std::string text;                 // Text
};

class I_GsServerHandler {
public:
    virtual ~I_GsServerHandler() = default;
    // The fighter's handshake: check its login token and battle id. 0 accepts; any other value
    // refuses the session with that reason (the client's Start fails).
    virtual int32_t OnAuthorize(const GsFighterInfo& who) = 0;
    // The session is open and, in UDP mode, the media path is ready: media may be sent now.
    virtual void OnSessionReady(GsSessionId session) = 0;
    virtual void OnInput(GsSessionId session, const GsInputEvent& input) = 0;
    // The client asks for another video bitrate (kbit/s, already clamped to 64 ... 100000).
    virtual void OnBitrate(GsSessionId session, int32_t kbps) = 0;
    // The client lost video: encode the next frame as a key frame. At most one per 100 ms.
    virtual void OnKeyFrameRequest(GsSessionId session) = 0;
    virtual void OnAvc(GsSessionId session, bool audio, bool video, bool cursor) = 0;
    // The session is gone (left, vanished, malformed input, ended). Only for accepted sessions.
    virtual void OnSessionClosed(GsSessionId session) = 0;
};

class GsServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        uint16_t port = 0;         // TCP and UDP; 0: an ephemeral number free for both
        int idleTimeoutMs = 5000;  // a session silent this long on TCP is closed
        size_t maxSessions = 256;  // accepted sessions; a connection beyond them is closed at once
        // Connections still in their handshake have a bound of their own, so that they never take
        // an accepted session's place: one more closes the oldest of them.
        size_t maxPending = 64;
        int handshakeTimeoutMs = 5000;  // a connection without an accepted HELLO by then is closed
    };
    // Test hook: return false to drop the datagram. outgoing: server to client.
    using DatagramFilter = std::function<bool(bool outgoing, const uint8_t* data, size_t len)>;

    GsServer();
    ~GsServer();  // stops
    GsServer(const GsServer&) = delete;
    GsServer& operator=(const GsServer&) = delete;

    bool Start(const Options& options, I_GsServerHandler* handler);
    void Stop();
    uint16_t Port() const;

    // One H.264 access unit (Annex B; key frames carry SPS/PPS in band), or one AAC frame with its
    // ADTS header (the client's decoder gets no other configuration).
    // captureUs: the capture time on this machine's steady clock (CaptureClockUs). False when the
    // session is unknown, not ready, or the unit is above 4 MiB.
    bool SendVideo(GsSessionId session, const uint8_t* data, size_t len, bool keyFrame,
                   uint64_t captureUs);
    bool SendAudio(GsSessionId session, const uint8_t* data, size_t len, uint64_t captureUs);
    bool SendCountdown(GsSessionId session, int32_t start, int32_t count, int32_t redAt);
    // Both close the session after the message has gone out.
    bool SendRejected(GsSessionId session, int32_t reason);
    bool SendEnded(GsSessionId session, int32_t reason);
    // Cuts the session's link at once, without a message, as a crash or a lost line would; the
    // handler hears OnSessionClosed. False when the session is unknown.
    bool Close(GsSessionId session);

    std::vector<GsFighterInfo> Sessions() const;
    void SetDatagramFilter(DatagramFilter filter);

    static uint64_t CaptureClockUs();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // guarded inside (see lib/gs/GsServer.cpp)
};

}  // namespace Ostrel::server
