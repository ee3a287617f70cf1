/*
 * Opens a framed client session as a chain of asio callbacks: resolve, connect, wrap the socket in
 * a FramedConnection, start it and send the hello. A timer runs beside the chain and on expiry
 * tears down whatever stage was reached. Both share one Attempt and one handler set, whose
 * shared_ptrs keep them alive after Dial returns.
 */
#include "net/Dial.h"

namespace Ostrel::net {

namespace {
// One attempt's link objects, shared by its handlers (io thread only).
struct Attempt {
    explicit Attempt(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    // Weak, so a pending timer handler doesn't keep alive a session its owner has dropped.
    std::weak_ptr<FramedConnection> conn;
};
}  // namespace

void Dial(asio::io_context& io, asio::steady_timer& startTimer, asio::ip::tcp::resolver& resolver,
          DialRequest request, DialHandlers handlers) {
    auto attempt = std::make_shared<Attempt>(io);
    auto h = std::make_shared<DialHandlers>(std::move(handlers));
    startTimer.expires_after(std::chrono::milliseconds(request.timeoutMs));
    startTimer.async_wait([attempt, h, &resolver](const asio::error_code& ec) {
        // A successful connect leaves the timer running; when the caller cancels it after its
        // handshake, the wait ends here with an error.
        if (ec) return;
        asio::error_code ignored;
        attempt->socket.close(ignored);
        resolver.cancel();
        if (auto c = attempt->conn.lock()) c->Close();
        h->onFailed();
    });
    const FrameLimits limits = request.limits;
    resolver.async_resolve(
        request.host, std::to_string(request.port),
        [attempt, h, limits, hello = std::move(request.hello)](
            const asio::error_code& ec, asio::ip::tcp::resolver::results_type results) {
            if (ec) {
                h->onFailed();
                return;
            }
            asio::async_connect(
                attempt->socket, results,
                [attempt, h, limits, hello](const asio::error_code& ec2,
                                            const asio::ip::tcp::endpoint&) {
                    if (ec2) {
                        h->onFailed();
                        return;
                    }
                    auto c = std::make_shared<FramedConnection>(std::move(attempt->socket), limits);
                    attempt->conn = c;
                    // Comes before Start, so the caller can store the session before its first
                    // frame or close is handled.
                    h->onSession(c);
                    c->Start(h->onFrame, h->onClose);
                    c->Send(hello);
                    if (h->onHelloSent) h->onHelloSent();
                });
        });
}

}  // namespace Ostrel::net
