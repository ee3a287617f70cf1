// The client half's way into a framed session, the same for each protocol: resolve, connect within
// a time-out, start a FramedConnection on the socket and send the hello first. What differs
// between protocols stays with the caller: its limits, its hello frame and its handlers.
#pragma once

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/FramedConnection.h"

namespace Ostrel::net {

struct DialRequest {
    std::string host;
    uint16_t port = 0;
    int timeoutMs = 0;           // for resolve, connect and whatever the caller waits for after
    FrameLimits limits;
    std::vector<uint8_t> hello;  // the first frame sent
};

// Every handler runs on the io thread.
struct DialHandlers {
    // The session exists and is started right after this returns: keep it.
    std::function<void(const std::shared_ptr<FramedConnection>&)> onSession;
    FramedConnection::FrameHandler onFrame;
    FramedConnection::CloseHandler onClose;
    std::function<void()> onHelloSent;  // optional
    // Resolve or connect failed, or the start timer ran out first (the session, if any, is being
    // closed then). The caller ends its start timer itself once its handshake is done.
    std::function<void()> onFailed;
};

// Arms startTimer and begins resolving; both must live until the io_context stops. Call before the
// io thread runs or on it.
void Dial(asio::io_context& io, asio::steady_timer& startTimer, asio::ip::tcp::resolver& resolver,
          DialRequest request, DialHandlers handlers);

}  // namespace Ostrel::net
