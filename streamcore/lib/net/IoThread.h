// An asio io_context run by one thread of its own: the network thread of a client or server.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <optional>
#include <thread>

namespace Ostrel::net {

class IoThread {
public:
    IoThread();
    ~IoThread();  // Stop()
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    asio::io_context& io() { return io_; }
    void Start();
    // Ends the loop and joins the thread; pending handlers are dropped. From the thread itself
    // the loop is only told to stop (joining is left to a later call from outside).
    void Stop();
    bool OnThread() const { return std::this_thread::get_id() == threadId_.load(); }

private:
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>>
        work_;            // owner thread
    std::thread thread_;  // owner thread
    std::atomic<std::thread::id> threadId_{};
};

// Sets TCP_NODELAY; Nagle would hold small frames back for tens of milliseconds.
void SetNoDelay(asio::ip::tcp::socket& s);

uint64_t SteadyMicros();

}  // namespace Ostrel::net
