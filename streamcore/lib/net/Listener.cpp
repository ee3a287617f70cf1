/*
 * Opens a listening socket and keeps one accept pending on it, passing each admitted connection on
 * as a FramedConnection. Each completion starts the next accept, at once or after a pause, and
 * moves the callbacks along with it. The chain ends when the acceptor is closed or the operation
 * is cancelled.
 */
#include "net/Listener.h"

#include "net/IoThread.h"

#include <cerrno>

namespace Ostrel::net {

void OpenListener(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& ep,
                  asio::error_code& ec) {
    acceptor.open(ep.protocol(), ec);
    // Address reuse only affects a later bind, so it is set first. Each step is skipped after a
    // failure, which leaves ec holding the first error.
    if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
}

namespace {

// Errors of one connection that went away before it was taken: the next one can be taken at once.
bool OneConnectionOnly(const asio::error_code& ec) {
    if (ec == asio::error::connection_aborted || ec == asio::error::connection_reset) return true;
    // The errno values below have a meaning only in the system category; the same number in
    // another category could be a different error.
    if (ec.category() != asio::system_category()) return false;
    switch (ec.value()) {
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;  // out of descriptors or memory, or worse: wait before the next try
    }
}

}  // namespace

void AcceptFramed(asio::ip::tcp::acceptor& acceptor, asio::steady_timer& backoff, FrameLimits limits,
                  std::function<bool()> admit,
                  std::function<void(std::shared_ptr<FramedConnection>)> onAccepted,
                  AcceptCounters* counters) {
    acceptor.async_accept([&acceptor, &backoff, limits, admit = std::move(admit),
                           onAccepted = std::move(onAccepted),
                           counters](const asio::error_code& ec, asio::ip::tcp::socket s) mutable {
        if (ec) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (counters) counters->failed.fetch_add(1);
            if (OneConnectionOnly(ec)) {
                // This does not nest deeper with each failure, because async_accept never calls
                // its handler from within the call.
                AcceptFramed(acceptor, backoff, limits, std::move(admit), std::move(onAccepted), counters);
                return;
            }
            backoff.expires_after(std::chrono::milliseconds(kAcceptBackoffMs));
            backoff.async_wait([&acceptor, &backoff, limits, admit = std::move(admit),
                                onAccepted = std::move(onAccepted),
                                counters](const asio::error_code& waitEc) mutable {
                if (waitEc || !acceptor.is_open()) return;
                AcceptFramed(acceptor, backoff, limits, std::move(admit), std::move(onAccepted), counters);
            });
            return;
        }
        if (counters) counters->accepted.fetch_add(1);
        if (!admit()) {
            asio::error_code ignored;
            s.close(ignored);
        } else {
            SetNoDelay(s);
            // No other reference to the session exists yet: if onAccepted neither keeps nor starts
            // it, it is destroyed when the call returns, and its socket is closed.
            onAccepted(std::make_shared<FramedConnection>(std::move(s), limits));
        }
        AcceptFramed(acceptor, backoff, limits, std::move(admit), std::move(onAccepted), counters);
    });
}

}  // namespace Ostrel::net
