// The server half's side of a framed session, the same for each protocol: a listening socket and
// an accept loop that turns each connection into a FramedConnection. The protocol keeps its own
// session table and starts each session with its own handlers.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "net/FramedConnection.h"

namespace Ostrel::net {

// Opens, binds (reusing the address) and listens; ec tells why it could not.
void OpenListener(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& ep,
                  asio::error_code& ec);

// How long the accept loop waits when the process (or the system) is out of descriptors, instead
// of asking again at once: the pending connection keeps the listener readable, so asking again at
// once would spin a core until descriptors are freed.
constexpr int kAcceptBackoffMs = 100;

// What an accept loop did, for the server's owner and the tests.
struct AcceptCounters {
    std::atomic<uint64_t> accepted{0};  // connections taken (admitted or not)
    std::atomic<uint64_t> failed{0};    // accept calls that failed
};

// Accepts until the acceptor is closed; the acceptor, backoff timer and counters (optional) must
// outlive the io_context's loop. On the io thread: admit() says whether one more session fits (when
// not, the connection is closed at once, so that a flood of connections cannot grow without bound);
// onAccepted gets the new session, not yet started.
void AcceptFramed(asio::ip::tcp::acceptor& acceptor, asio::steady_timer& backoff, FrameLimits limits,
                  std::function<bool()> admit,
                  std::function<void(std::shared_ptr<FramedConnection>)> onAccepted,
                  AcceptCounters* counters = nullptr);

}  // namespace Ostrel::net
