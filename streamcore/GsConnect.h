// Interactive game stream with one game server (protocol: docs/protocols/gs.md): a TCP session for
// the handshake, control and input, with the media (H.264 access units and AAC frames) either on
// that session or, when the description's second port is set, as UDP datagrams. Received units go
// to the attached decoders, which deliver to the attached sinks.
//
// Teardown order for an owner: detach sinks and decoders (ResetDevices(x, 1)) or Stop, then delete
// the decoders and sinks, then delete the connection (its destructor stops it).
//
// Threading contract:
// - Start, ResetDevices, Stop and the destructor may be called from any thread, but not from inside
//   a sink, decoder or notify call of this connection. Start and Stop of one object are serialised.
//   The control and input operations may be called from any thread at any time (they never block).
// - Decoders and sinks are called only on the connection's media threads (one for video, one for
//   audio), one at a time per kind, never after the ResetDevices(x, 1) that detached them has
//   returned and never after Stop has returned.
// - The notify is called on the connection's network thread, one call at a time, never after Stop
//   has returned; the data pointer is valid only during the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Decoder.h"
#include "GsCountdown.h"
#include "MediaSink.h"
#include "Notify.h"

namespace Ostrel {

// Keyboard and mouse input forwarded to the game.
namespace dev_kb {
enum key_value : int32_t { KEY_NONE = 0 };  // any key code of the engine's key table
enum action_v1 : int32_t { KEY_DOWN = 0, KEY_UP = 1 };
}  // namespace dev_kb
namespace dev_mouse {
enum code_v1 : int32_t { BUTTON_LEFT = 0, BUTTON_RIGHT = 1, BUTTON_MIDDLE = 2 };
enum action_v1 : int32_t { BUTTON_DOWN = 0, BUTTON_UP = 1 };
}  // namespace dev_mouse

// Notification 11: what the client measured over the last statistics period. All words unsigned
// 32-bit; see docs/protocols/gs.md for how each is measured.
struct gs_statistics_t {
    uint32_t interval_ms;        // 0: length of the period
    uint32_t video_frames;       // 4: video frames handed to the decoder
    uint32_t video_lost;         // 8: lost, or discarded while waiting for a key frame
    uint32_t audio_frames;       // 12
    uint32_t audio_lost;         // 16
    uint32_t video_kbps;         // 20: video received
    uint32_t rtt_ms;             // 24: last control round trip
    uint32_t datagrams;          // 28: media datagrams received (UDP)
    uint32_t datagrams_lost;     // 32: gaps in the datagram sequence (UDP)
    uint32_t network_quality;    // 36: p95 frame delay variation in ms, a lost frame 1000; > 48 bad
    uint32_t keyframe_requests;  // 40: sent in the period
    uint32_t bitrate_kbps;       // 44: last bitrate asked for, 0 when never asked
    uint32_t transport;          // 48: 0 TCP, 1 UDP
};
static_assert(offsetof(gs_statistics_t, network_quality) == 36, "quality word at byte 36");
static_assert(sizeof(gs_statistics_t) == 52, "13 words");


class GsConnect {
public:
    // The whole state of one game pad, sent as is.
    struct XINPUT_GAMEPAD {
        uint32_t wButtons;  // GAMEPAD_ bits below
        uint8_t bLeftTrigger;
        uint8_t bRightTrigger;
        int16_t sThumbLX;
        int16_t sThumbLY;
        int16_t sThumbRX;
        int16_t sThumbRY;
        uint8_t reserved[2];  // zero
    };
    enum : uint32_t {
        GAMEPAD_DPAD_UP = 0x1,
        GAMEPAD_DPAD_DOWN = 0x2,
        GAMEPAD_DPAD_LEFT = 0x4,
        GAMEPAD_DPAD_RIGHT = 0x8,
        GAMEPAD_START = 0x10,
        GAMEPAD_BACK = 0x20,
        GAMEPAD_LEFT_SHOULDER = 0x100,
        GAMEPAD_RIGHT_SHOULDER = 0x200,
        GAMEPAD_A = 0x1000,
        GAMEPAD_B = 0x2000,
        GAMEPAD_X = 0x4000,
        GAMEPAD_Y = 0x8000,
    };

    // The session to open. Fields in their traditional order (32-bit layout: the offsets noted).
    struct Description {
        std::string host;        // 0: game server address
        uint16_t port = 0;       // 4: TCP port
        uint16_t udpPort = 0;    // 6: non-zero: media and pad input over UDP
        uint16_t width = 0;      // 8: video size asked for
        uint16_t height = 0;     // 10
        int32_t bitrate = 0;     // 12: kbit/s
        uint16_t fps = 30;       // 16
        int32_t reserved20 = 0;  // 20: zero
        int32_t reserved24 = 0;  // 24: zero
        std::string gameArgs;    // 28: options for the game server, usually empty
        int32_t gameId = 0;      // 32
        int32_t reserved36 = 0;  // 36: zero
        int32_t reserved40 = 0;  // 40: zero
        int32_t reserved44 = 0;  // 44: zero
        int32_t apiMajor = 4;    // 48: the interface version the caller was written for
        int32_t apiMinor = 6;    // 52
        int32_t battleId = 0;    // 56
        int32_t userId = 0;      // 60
        std::string deviceId;    // 64
        std::string loginToken;  // 68
        std::string nickname;    // 72
        std::string clientTag;   // 76: free text for the server's logs, usually empty
        int32_t clientType = 0;  // 80: 203 for the Android client
        int32_t reserved84 = 0;  // 84: zero
    };

    // Notifications.
    enum : MSG_DATA_TYPE {
        GS_MSG_REJECTED = 1,     // data: const int32_t* reason; the server closed the session
        GS_MSG_ENDED = 2,        // data: const int32_t* reason (below, or the server's own)
        GS_MSG_STATISTICS = 11,  // data: const gs_statistics_t*
        GS_MSG_COUNTDOWN = 12,   // data: const gs_countdown_t*
    };
    // Reasons of GS_MSG_ENDED. 2 and 9 (game over) and 4 (kicked for no input) come from the
    // server.
    enum : int32_t {
        GS_END_GAME_OVER = 2,
        GS_END_KICKED = 4,
        GS_END_GAME_OVER_FORFEIT = 9,
        GS_END_LINK_LOST = 100,       // the link went down without the server ending the game
        GS_END_PROTOCOL_ERROR = 101,  // the server sent something malformed; the link was closed
    };

    // ResetDevices actions.
    enum : int { ATTACH = 0, DETACH = 1 };

    GsConnect();
    ~GsConnect();  // stops
    GsConnect(const GsConnect&) = delete;
    GsConnect& operator=(const GsConnect&) = delete;

    // Connects, says who we are and, in UDP mode, sets up the media path. Blocks until the server
    // accepted the session (and the UDP path is ready) or timeoutMs (1 ... 60000) has passed.
    // Non-zero on success; 0 on failure (bad description, unreachable, refused, time-out, a session
    // still running), after which nothing is left running. A session that ended by itself (the
    // server ended it, or the link was lost) is cleared first, so Start may follow without Stop.
    int Start(Description desc, I_GsNotify* notify, int timeoutMs);

    // ATTACH (0) or DETACH (1) one object of each kind; attaching another replaces it. Attachments
    // survive Stop and Start. 0 on success, -1 for a null object or an unknown action. A detach
    // waits for a call in flight: afterwards the object is never called again.
    int ResetDevices(I_AudioPlayer* player, int action);
    int ResetDevices(I_VideoRender* render, int action);
    int ResetDevices(I_AudioDecoder* decoder, int action);
    int ResetDevices(I_VideoDecoder* decoder, int action);

    // Period of notification 11 in ms (0 off, else at least 100; default 3000). 0 on success.
    int SetStatisticInterval(int ms);
    // Which streams the server sends, and whether it draws the cursor into the picture.
    int SwitchAVC(bool audio, bool video, bool cursor);
    // Asks the server to re-target its video encoder (kbit/s, 64 ... 100000).
    int ResetVideoBitrate(int kbps);

    // Input. 0 when queued for sending, -1 when no session is running, -2 for a bad argument.
    int SendGamePadEvent(uint16_t index, XINPUT_GAMEPAD pad);
    int SendKeyEvent(dev_kb::key_value key, dev_kb::action_v1 action);
    int SendMouseClick(int x, int y, dev_mouse::code_v1 button, dev_mouse::action_v1 action);
    int SendMouseMove(int x, int y);
    int SendStringInput(const std::string& text);  // at most 4096 bytes

    // Diagnostics: when (monotonic clock, µs) the game-pad state whose sequence number ends in
    // these 16 bits went out; 0 when it is not among the last 256 sent in this session.
    int64_t PadSentTimeUs(uint16_t sequenceLow) const;

    // Ends the session. graceful: say goodbye first, waiting at most timeoutMs. Returns 1 when a
    // session was running, else 0. Nothing arrives after it returns.
    int Stop(bool graceful, int timeoutMs);

    // True from a successful Start until the session ends.
    bool IsRunning() const;

    // Keep-alive tuning (defaults: ping every 1000 ms, link lost after 5000 ms of silence). Takes
    // effect at the next Start.
    void SetKeepAlive(int pingIntervalMs, int idleTimeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // guarded inside (see lib/gs/GsConnect.cpp)
};

static_assert(sizeof(GsConnect::XINPUT_GAMEPAD) == 16, "XINPUT_GAMEPAD is 16 bytes");
static_assert(offsetof(GsConnect::XINPUT_GAMEPAD, bLeftTrigger) == 4, "left trigger at 4");
static_assert(offsetof(GsConnect::XINPUT_GAMEPAD, bRightTrigger) == 5, "right trigger at 5");
static_assert(offsetof(GsConnect::XINPUT_GAMEPAD, sThumbLX) == 6, "LX at 6");
static_assert(offsetof(GsConnect::XINPUT_GAMEPAD, sThumbLY) == 8, "LY at 8");
static_assert(offsetof(GsConnect::XINPUT_GAMEPAD, sThumbRX) == 10, "RX at 10");
static_assert(offsetof(GsConnect::XINPUT_GAMEPAD, sThumbRY) == 12, "RY at 12");
static_assert(offsetof(GsConnect::XINPUT_GAMEPAD, reserved) == 14, "two zero bytes at 14");

}  // namespace Ostrel
