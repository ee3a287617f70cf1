#include "net/Listener.h"

#include "net/IoThread.h"

namespace Ostrel::net {

void OpenListener(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& ep,
                  asio::error_code& ec) {
    acceptor.open(ep.protocol(), ec);
    if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
}

void AcceptFramed(asio::ip::tcp::acceptor& acceptor, FrameLimits limits,
                  std::function<bool()> admit,
                  std::function<void(std::shared_ptr<FramedConnection>)> onAccepted) {
    acceptor.async_accept([&acceptor, limits, admit = std::move(admit),
                           onAccepted = std::move(onAccepted)](
                              const asio::error_code& ec, asio::ip::tcp::socket s) mutable {
        if (ec) {
            if (ec != asio::error::operation_aborted && acceptor.is_open())
                AcceptFramed(acceptor, limits, std::move(admit), std::move(onAccepted));
            return;
        }
        if (!admit()) {
            asio::error_code ignored;
            s.close(ignored);
        } else {
            SetNoDelay(s);
            onAccepted(std::make_shared<FramedConnection>(std::move(s), limits));
        }
        AcceptFramed(acceptor, limits, std::move(admit), std::move(onAccepted));
    });
}

}  // namespace Ostrel::net
