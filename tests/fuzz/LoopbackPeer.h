// Shared by the session fuzz targets: a loopback listener that answers each connection with the
// armed bytes, ends its side of the stream and waits for the client to close.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace fuzz {

class LoopbackPeer {
public:
    // Listens on an ephemeral loopback port and serves from a thread of its own (for the process).
    static LoopbackPeer* Start() {
        LoopbackPeer* peer = new LoopbackPeer();
        peer->m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(peer->m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(peer->m_listenFd, 8) != 0 ||
            getsockname(peer->m_listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        peer->m_port = ntohs(a.sin_port);
        std::thread([peer] { peer->Run(); }).detach();
        return peer;
    }

    uint16_t Port() const { return m_port; }

    // The bytes the next connection gets.
    void Arm(const uint8_t* data, size_t size) {
        std::lock_guard<std::mutex> lock(m_mu);
        m_bytes.assign(data, data + size);
        m_done = false;
    }

    // Waits until the armed session has been served and closed by the client.
    bool WaitServed() {
        std::unique_lock<std::mutex> lock(m_mu);
        return m_cv.wait_for(lock, std::chrono::seconds(40), [this] { return m_done; });
    }

private:
    void Run() {
        for (;;) {
            const int fd = accept(m_listenFd, nullptr, nullptr);
            if (fd < 0) continue;
            std::vector<uint8_t> out;
            {
                std::lock_guard<std::mutex> lock(m_mu);
                out = m_bytes;
            }
            size_t sent = 0;
            while (sent < out.size()) {
                const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            shutdown(fd, SHUT_WR);
            // Read what the client sends until it closes, so that our close sends no reset that
            // could cut off bytes it has not read yet.
            char sink[4096];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 30000) <= 0 || recv(fd, sink, sizeof sink, 0) <= 0) break;
            }
            close(fd);
            std::lock_guard<std::mutex> lock(m_mu);
            m_done = true;
            m_cv.notify_all();
        }
    }

    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<uint8_t> m_bytes;  // m_mu
    bool m_done = true;            // m_mu: the last session is over
};

}  // namespace fuzz
