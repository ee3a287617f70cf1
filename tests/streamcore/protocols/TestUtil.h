// Helpers shared by the protocol tests: waiting on a condition, a raw TCP peer for hostile bytes.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace prototest {

// Records things under a mutex and lets a test wait until a predicate holds.
class Waiter {
public:
    template <typename F>
    void Update(F&& f) {
        std::lock_guard<std::mutex> lock(mu_);
        f();
        cv_.notify_all();
    }
    // True when pred held within timeoutMs.
    bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
    }
    std::mutex& mutex() { return mu_; }

private:
    std::mutex mu_;
    std::condition_variable cv_;
};

// Polls a state that nobody signals (for example a connection's IsConnected) until it holds.
inline bool PollUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::vector<uint8_t> RawFrame(uint16_t type, const std::vector<uint8_t>& payload,
                                     uint32_t announcedLen) {
    std::vector<uint8_t> f(6);
    f[0] = uint8_t(announcedLen >> 24);
    f[1] = uint8_t(announcedLen >> 16);
    f[2] = uint8_t(announcedLen >> 8);
    f[3] = uint8_t(announcedLen);
    f[4] = uint8_t(type >> 8);
    f[5] = uint8_t(type);
    f.resize(6 + payload.size());
    if (!payload.empty()) std::memcpy(f.data() + 6, payload.data(), payload.size());
    return f;
}

inline bool WriteAll(asio::ip::tcp::socket& sock, const std::vector<uint8_t>& bytes) {
    asio::error_code ec;
    asio::write(sock, asio::buffer(bytes), ec);
    return !ec;
}

// True when the other end closed within timeoutMs (reads and discards what arrives meanwhile).
inline bool WaitPeerClosed(asio::ip::tcp::socket& sock, int timeoutMs) {
    sock.non_blocking(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buf[4096];
    while (std::chrono::steady_clock::now() < end) {
        asio::error_code ec;
        sock.read_some(asio::buffer(buf), ec);
        if (ec == asio::error::would_block) {
            pollfd pfd{sock.native_handle(), POLLIN, 0};
            ::poll(&pfd, 1, 50);
            continue;
        }
        if (ec) return true;
    }
    return false;
}

// A blocking TCP client for writing arbitrary bytes at a server.
class RawPeer {
public:
    bool Connect(uint16_t port) {
        asio::error_code ec;
        sock_.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        return !ec;
    }
    bool Write(const std::vector<uint8_t>& bytes) { return WriteAll(sock_, bytes); }
    // True when the peer closed the connection within timeoutMs (reads and discards data).
    bool WaitClosed(int timeoutMs) {
        return WaitPeerClosed(sock_, timeoutMs);
    }
    asio::ip::tcp::socket& socket() { return sock_; }

private:
    asio::io_context io_;
    asio::ip::tcp::socket sock_{io_};
};

// A listening socket that accepts one connection and then does whatever the test says.
class RawServer {
public:
    RawServer() : acc_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {}
    uint16_t Port() const { return acc_.local_endpoint().port(); }
    bool Accept() {
        asio::error_code ec;
        acc_.accept(sock_, ec);
        return !ec;
    }
    bool Write(const std::vector<uint8_t>& bytes) { return WriteAll(sock_, bytes); }
    // Reads one frame (header + payload up to 1 MiB); false on error.
    bool ReadFrame(uint16_t* type, std::vector<uint8_t>* payload) {
        uint8_t h[6];
        asio::error_code ec;
        asio::read(sock_, asio::buffer(h), ec);
        if (ec) return false;
        const uint32_t len =
            (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
        if (len > (1u << 20)) return false;
        *type = uint16_t((h[4] << 8) | h[5]);
        payload->resize(len);
        asio::read(sock_, asio::buffer(*payload), ec);
        return !ec;
    }
    // Waits until the client closed its end (reads and discards what it sends meanwhile).
    bool WaitClientClosed(int timeoutMs) {
        return WaitPeerClosed(sock_, timeoutMs);
    }
    void CloseClient() {
        asio::error_code ec;
        sock_.close(ec);
    }
    asio::ip::tcp::socket& socket() { return sock_; }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acc_;
    asio::ip::tcp::socket sock_{io_};
};

}  // namespace prototest
