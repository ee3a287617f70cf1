// One framed TCP session on an asio io_context, used by both halves of each protocol.
//
// Threading: every handler runs on the io_context's thread (each of our clients and servers runs
// exactly one). Send, CloseAfterFlush and Close may be called from any thread. After the close
// handler has run, no frame handler runs again.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace Ostrel::net {

enum class CloseReason {
    Local,        // Close() or CloseAfterFlush() by this side
    PeerClosed,   // end of stream or reset
    Error,        // other socket error
    Oversized,    // announced length above the limit
    Malformed,    // the frame handler refused the frame
    IdleTimeout,  // nothing received for the idle time-out
    QueueFull,    // the peer does not read fast enough
    HandshakeTimeout,  // HandshakeDone() did not come within the handshake time-out
};

const char* CloseReasonName(CloseReason r);

struct FrameLimits {
    uint32_t maxPayload = 256 * 1024;
    size_t maxQueuedBytes = 1024 * 1024;
    int idleTimeoutMs = 15000;  // 0: none
    // Until HandshakeDone(): the payload cap (0: maxPayload already) and the time the peer has to
    // get there (0: no limit). A peer that has not identified itself gets no more than a hello.
    uint32_t handshakeMaxPayload = 0;
    int handshakeTimeoutMs = 0;
};

class FramedConnection : public std::enable_shared_from_this<FramedConnection> {
public:
    // Returns false when the frame is malformed: the session is closed with Malformed.
    using FrameHandler = std::function<bool(uint16_t type, const uint8_t* payload, size_t len)>;
    using CloseHandler = std::function<void(CloseReason)>;

    FramedConnection(asio::ip::tcp::socket socket, FrameLimits limits);
    ~FramedConnection();

    // Sets TCP_NODELAY and starts reading. On the io thread.
    void Start(FrameHandler onFrame, CloseHandler onClose);

    // Queues a whole frame (from FrameBuilder). False when closed or when the queue limit would be
    // passed (the session is then closed with QueueFull).
    bool Send(std::vector<uint8_t> frame);
    // Writes what is queued (and this last frame, if any), then closes.
    void CloseAfterFlush(std::vector<uint8_t> lastFrame = {});
    void Close();
    // The peer is who it says: the full payload limit applies from the next frame on and the
    // handshake time-out ends. On the io thread (from the frame handler).
    void HandshakeDone();

    bool IsOpen() const { return open_.load(); }
    size_t QueuedBytes() const { return queued_.load(); }
    std::string PeerAddress() const;
    asio::ip::tcp::endpoint PeerEndpoint(asio::error_code& ec) const {
        return socket_.remote_endpoint(ec);
    }

private:
    void ReadHeader();
    void ReadBody(uint16_t type, uint32_t len);
    void Deliver(uint16_t type);
    void WriteNext();
    void ArmIdle();
    // Any thread: hands a frame already counted in queued_ to the io thread's queue.
    void Enqueue(std::vector<uint8_t> frame, bool closeAfter);
    void Shutdown(CloseReason reason);  // io thread

    asio::ip::tcp::socket socket_;
    asio::steady_timer idle_;
    asio::steady_timer handshake_;
    FrameLimits limits_;
    FrameHandler onFrame_;  // io thread only
    CloseHandler onClose_;  // io thread only
    uint8_t header_[6];
    std::vector<uint8_t> body_;                     // io thread only; grows as the payload comes
    bool handshakeDone_ = false;                    // io thread only
    std::deque<std::vector<uint8_t>> outQueue_;     // io thread only
    bool writing_ = false;                          // io thread only
    bool closeWhenFlushed_ = false;                 // io thread only
    std::chrono::steady_clock::time_point lastRx_;  // io thread only
    std::atomic<bool> open_{false};
    std::atomic<size_t> queued_{0};
};

}  // namespace Ostrel::net
