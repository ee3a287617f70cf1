// A loopback TCP peer of the test's own that accepts connections and never sends a byte, as a live
// server that hangs would. Counts what it accepted; the connections stay open until it is destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testutil {

class SilentPeer {
public:
    // port 0: an ephemeral one; otherwise that port (a server that was there has stopped).
    explicit SilentPeer(int port = 0) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Accept(); });
    }
    ~SilentPeer() {
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
        for (int fd : m_accepted) ::close(fd);
        if (m_listen >= 0) ::close(m_listen);
    }
    int port() const { return m_port; }  // 0 when it could not listen
    int accepted() const { return m_count.load(); }

private:
    void Accept() {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            m_accepted.push_back(fd);  // accept thread only until the destructor joined it
            ++m_count;
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_count{0};
    std::vector<int> m_accepted;
    std::thread m_thread;
};

}  // namespace testutil
