// Plays one RTMP live stream: a reader thread pulls the stream's packets (libavformat, FLV over
// RTMP), feeds them to the attached decoders, which deliver to the attached sinks.
//
// Teardown order for an owner: detach sinks and decoders (ResetDevices(x, 1)) or Stop, then
// delete the decoders and sinks, then delete the connection (its destructor stops it).
//
// Threading contract:
// - Start, ResetDevices, Stop and the destructor may be called from any thread; Start and Stop of
//   one object are serialised, and a Stop cuts short a Start in progress on another thread.
// - Decoders and sinks are called only on the connection's reader thread, one at a time, never after
//   the ResetDevices(x, 1) that detached them has returned and never after Stop has returned.
// - The notify (may be null) is called on the reader thread; never after Stop has returned.
// - The sinks hear Suspend* once no packet has come for a second (or the session ended by itself)
//   and Resume* when packets flow again.
// - From inside a sink, decoder or notify call: ResetDevices works (a detach holds from the next
//   unit on); Stop ends the session without waiting for it and returns 0; Start fails. Never delete
//   the connection from there.
#pragma once

#include <memory>
#include <string>

#include "Decoder.h"
#include "MediaSink.h"
#include "Notify.h"

namespace Ostrel {

class RtmpConnect {
public:
    struct Description {
        std::string url;              // rtmp://host[:port]/app/stream
        int readTimeoutMs = 10000;    // a stream that sends nothing this long ends the session
    };

    // Messages to the notify.
    enum : MSG_DATA_TYPE {
        // The session ended by itself; data points to an int32_t reason below. The connection
        // delivers nothing more until Stop and a new Start.
        RTMP_MSG_ENDED = 2,
    };
    enum : int32_t {
        RTMP_END_EOF = 1,           // the server ended the stream
        RTMP_END_READ_ERROR = 2,    // the link failed
        RTMP_END_IDLE_TIMEOUT = 3,  // nothing arrived for readTimeoutMs
    };

    // ResetDevices actions.
    enum : int { ATTACH = 0, DETACH = 1 };

    RtmpConnect();
    ~RtmpConnect();  // stops
    RtmpConnect(const RtmpConnect&) = delete;
    RtmpConnect& operator=(const RtmpConnect&) = delete;

    // Opens the stream and starts the reader thread. Blocks until the stream is open and its first
    // media stream is known, or timeoutMs (1 ... 60000) has passed. Non-zero on success; 0 on
    // failure (bad URL, nothing listening, no such stream, time-out, already started), after which
    // nothing is left running. Attached decoders are flushed and given the new stream's codec
    // configuration before its first unit.
    int Start(Description desc, I_Notify* notify = nullptr, int timeoutMs = 3000);

    // action ATTACH (0) attaches, DETACH (1) detaches. One object of each kind is attached at a time:
    // attaching another replaces it (the replaced one is not called again once this returns).
    // Detaching an object that is not attached does nothing. Attachments survive Stop and Start.
    // Returns 0 on success, -1 for a null object or an unknown action.
    // A class implementing both sinks passes itself cast to the interface meant.
    int ResetDevices(I_AudioPlayer* player, int action);
    int ResetDevices(I_VideoRender* render, int action);
    int ResetDevices(I_AudioDecoder* decoder, int action);
    int ResetDevices(I_VideoDecoder* decoder, int action);

    // Ends the session: interrupts the reader and joins it. graceful: let the library say goodbye to
    // the server first, for at most timeoutMs; otherwise the link is dropped at once. Returns
    // promptly even when the stream went silent. Returns 1 when a session was running, else 0.
    int Stop(bool graceful = false, int timeoutMs = 1000);

    // True between a successful Start and the end of the session (Stop, or the stream ended).
    bool IsRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // guarded inside (see RtmpConnect.cpp)
};

}  // namespace Ostrel
