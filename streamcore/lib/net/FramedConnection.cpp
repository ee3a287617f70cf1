/*
 * Runs one framed TCP session as two chains of asynchronous steps: one reads a header, then its
 * body, hands the frame over and starts again, the other writes queued frames one at a time. Start
 * opens the session and needs an object already owned by a shared_ptr, because each pending
 * handler holds a reference to keep it alive. Sends and closes are posted to the socket's
 * executor, so queue and handlers are touched there only, while the atomic open flag and byte
 * count are shared between threads. Each way of closing ends in Shutdown, which reports the reason
 * once.
 */
#include "net/FramedConnection.h"

#include <algorithm>

#include "net/ByteIo.h"
#include "net/Frame.h"

namespace Ostrel::net {

namespace {
// A body is read in steps no larger than what has already arrived (at least the first step), so an
// announced length costs memory only once its bytes come.
constexpr size_t kFirstBodyStep = 16 * 1024;
// A buffer grown beyond this for one large frame is given back once that frame is handled.
constexpr size_t kKeptBodyCapacity = 64 * 1024;

CloseReason ReadFailure(const asio::error_code& ec) {
    return ec == asio::error::eof || ec == asio::error::connection_reset ? CloseReason::PeerClosed
                                                                         : CloseReason::Error;
}
}  // namespace

const char* CloseReasonName(CloseReason r) {
    switch (r) {
        case CloseReason::Local:
            return "local";
        case CloseReason::PeerClosed:
            return "peer closed";
        case CloseReason::Error:
            return "error";
        case CloseReason::Oversized:
            return "oversized frame";
        case CloseReason::Malformed:
            return "malformed frame";
        case CloseReason::IdleTimeout:
            return "idle time-out";
        case CloseReason::QueueFull:
            return "send queue full";
        case CloseReason::HandshakeTimeout:
            return "handshake time-out";
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn about
    // an enumerator that was left out.
    return "?";
}

FramedConnection::FramedConnection(asio::ip::tcp::socket socket, FrameLimits limits)
    : socket_(std::move(socket)),
      idle_(socket_.get_executor()),
      handshake_(socket_.get_executor()),
      limits_(limits) {}

FramedConnection::~FramedConnection() = default;

void FramedConnection::Start(FrameHandler onFrame, CloseHandler onClose) {
    onFrame_ = std::move(onFrame);
    onClose_ = std::move(onClose);
    asio::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    // Set before the first asynchronous step, since the handlers do nothing while the session is
    // not open.
    open_ = true;
    // ArmIdle counts its first deadline from this time, so it has to be set first.
    lastRx_ = std::chrono::steady_clock::now();
    ArmIdle();
    if (limits_.handshakeTimeoutMs > 0) {
        handshake_.expires_after(std::chrono::milliseconds(limits_.handshakeTimeoutMs));
        auto self = shared_from_this();
        handshake_.async_wait([this, self](const asio::error_code& ec) {
            // Cancelling the timer does not recall a handler that is already queued; that one
            // arrives without an error, so the flags are tested as well.
            if (ec || !open_ || handshakeDone_) return;
            Shutdown(CloseReason::HandshakeTimeout);
        });
    }
    ReadHeader();
}

void FramedConnection::HandshakeDone() {
    handshakeDone_ = true;
    handshake_.cancel();
}

// Asks the socket each time, so the result is an empty string once the socket is closed.
std::string FramedConnection::PeerAddress() const {
    asio::error_code ec;
    auto ep = socket_.remote_endpoint(ec);
    if (ec) return std::string();
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

void FramedConnection::ReadHeader() {
    auto self = shared_from_this();
    asio::async_read(socket_, asio::buffer(header_, sizeof header_),
                     [this, self](const asio::error_code& ec, size_t) {
                         if (!open_) return;
                         if (ec) {
                             Shutdown(ReadFailure(ec));
                             return;
                         }
                         lastRx_ = std::chrono::steady_clock::now();
                         const uint32_t len = GetU32(header_);
                         const uint16_t type = GetU16(header_ + 4);
                         // Chosen anew for each header. With a handshake cap of 1024 and a full
                         // limit of 262144, a 2000-byte payload is refused before HandshakeDone
                         // and accepted after it. The next header is read only after the frame
                         // handler returns, so a call from there already counts for the next
                         // frame.
                         const uint32_t cap = !handshakeDone_ && limits_.handshakeMaxPayload
                                                  ? limits_.handshakeMaxPayload
                                                  : limits_.maxPayload;
                         if (len > cap) {
                             Shutdown(CloseReason::Oversized);
                             return;
                         }
                         ReadBody(type, len);
                     });
}

// Calls itself after each read until body_ holds len bytes. Between reads the size of body_ is
// exactly the number of payload bytes received, and it must be zero when a new frame begins. An
// empty payload is delivered at once without a read.
void FramedConnection::ReadBody(uint16_t type, uint32_t len) {
    const size_t have = body_.size();
    if (have == len) {
        Deliver(type);
        return;
    }
    // If each read fills its step, a 100000-byte payload comes in steps of 16384, 16384, 32768 and
    // finally the remaining 34464.
    const size_t step = std::min<size_t>(len - have, std::max(kFirstBodyStep, have));
    body_.resize(have + step);
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(body_.data() + have, step),
                            [this, self, type, len, have](const asio::error_code& ec, size_t n) {
                                if (!open_) return;
                                if (ec) {
                                    Shutdown(ReadFailure(ec));
                                    return;
                                }
                                lastRx_ = std::chrono::steady_clock::now();
                                // A read may bring fewer bytes than asked for; cutting off the
                                // unfilled tail makes the size equal the bytes received again,
                                // which the next step relies on.
                                body_.resize(have + n);
                                ReadBody(type, len);
                            });
}

void FramedConnection::Deliver(uint16_t type) {
    if (!onFrame_(type, body_.data(), body_.size())) {
        Shutdown(CloseReason::Malformed);
        return;
    }
    // clear() alone would keep the capacity; swapping with an empty vector releases it.
    if (body_.capacity() > kKeptBodyCapacity) std::vector<uint8_t>().swap(body_);
    body_.clear();
    if (open_) ReadHeader();
}

bool FramedConnection::Send(std::vector<uint8_t> frame) {
    if (!open_) return false;
    const size_t n = frame.size();
    // The bytes are added before the test, so two threads sending at once cannot both pass on the
    // same free space. With a limit of 1048576 and 1000000 bytes queued, a frame of 60000 is
    // refused and its bytes are taken off again.
    if (queued_.fetch_add(n) + n > limits_.maxQueuedBytes) {
        queued_.fetch_sub(n);
        auto self = shared_from_this();
        asio::post(socket_.get_executor(), [this, self] { Shutdown(CloseReason::QueueFull); });
        return false;
    }
    Enqueue(std::move(frame), false);
    return true;
}

void FramedConnection::CloseAfterFlush(std::vector<uint8_t> lastFrame) {
    // Counted without testing the limit, so the last frame is taken even when the queue is full.
    // It must be counted because its bytes are subtracted once it is written or dropped.
    queued_.fetch_add(lastFrame.size());
    Enqueue(std::move(lastFrame), true);
}

void FramedConnection::Enqueue(std::vector<uint8_t> frame, bool closeAfter) {
    auto self = shared_from_this();
    asio::post(socket_.get_executor(), [this, self, closeAfter, f = std::move(frame)]() mutable {
        // The session may have closed after the caller's check. Shutdown only discounts frames
        // that had reached outQueue_, so this one has to take its own bytes off.
        if (!open_) {
            queued_.fetch_sub(f.size());
            return;
        }
        // A close without a last frame queues nothing.
        if (!closeAfter || !f.empty()) outQueue_.push_back(std::move(f));
        if (closeAfter) closeWhenFlushed_ = true;
        // Two async_write calls must not overlap on one socket. While a write is pending, its
        // completion picks up the new frame; otherwise the chain is started here, and a close with
        // nothing queued takes effect at once.
        if (!writing_) WriteNext();
    });
}

void FramedConnection::Close() {
    auto self = shared_from_this();
    // asio::post never runs the handler inside the call, so a frame handler may call Close without
    // Shutdown destroying onFrame_ while it is still executing.
    asio::post(socket_.get_executor(), [this, self] { Shutdown(CloseReason::Local); });
}

void FramedConnection::WriteNext() {
    if (outQueue_.empty()) {
        writing_ = false;
        if (closeWhenFlushed_) Shutdown(CloseReason::Local);
        return;
    }
    writing_ = true;
    auto self = shared_from_this();
    // The buffer points into the front element, which therefore stays queued until the write
    // completes; adding frames at the back of a deque does not move it.
    asio::async_write(socket_, asio::buffer(outQueue_.front()),
                      [this, self](const asio::error_code& ec, size_t) {
                          // Shutdown has already emptied the queue and discounted its frames, so
                          // front() must not be touched here.
                          if (!open_) return;
                          queued_.fetch_sub(outQueue_.front().size());
                          outQueue_.pop_front();
                          if (ec) {
                              Shutdown(CloseReason::Error);
                              return;
                          }
                          WriteNext();
                      });
}

// Received data only updates lastRx_ and leaves the timer alone. With a time-out of 15 s and the
// last bytes at 10 s, the timer fires at 15 s, finds 5 s of silence and is set again for 25 s.
void FramedConnection::ArmIdle() {
    if (limits_.idleTimeoutMs <= 0) return;
    const auto deadline = lastRx_ + std::chrono::milliseconds(limits_.idleTimeoutMs);
    idle_.expires_at(deadline);
    auto self = shared_from_this();
    idle_.async_wait([this, self](const asio::error_code& ec) {
        if (ec || !open_) return;
        if (std::chrono::steady_clock::now() - lastRx_ >=
            std::chrono::milliseconds(limits_.idleTimeoutMs)) {
            Shutdown(CloseReason::IdleTimeout);
        } else {
            ArmIdle();
        }
    });
}

void FramedConnection::Shutdown(CloseReason reason) {
    // Only the first caller passes, so the first reason is the one reported; reads and writes that
    // fail because the socket is closed below find the session no longer open.
    if (!open_.exchange(false)) return;
    asio::error_code ec;
    idle_.cancel();
    handshake_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    for (auto& f : outQueue_) queued_.fetch_sub(f.size());
    outQueue_.clear();
    // Both handlers are let go here, so one that captured a shared_ptr to this session does not
    // keep it alive in a cycle.
    onFrame_ = nullptr;
    CloseHandler onClose = std::move(onClose_);
    onClose_ = nullptr;
    if (onClose) onClose(reason);
}

}  // namespace Ostrel::net
