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

    asio::io_context& io() { return m_io; }
    void Start();
    // Ends the loop and joins the thread; pending handlers are dropped. From the thread itself
    // the loop is only told to stop (joining is left to a later call from outside).
    void Stop();
    bool OnThread() const { return std::this_thread::get_id() == m_threadId.load(); }

private:
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>>
        m_work;            // owner thread
    std::thread m_thread;  // owner thread
    std::atomic<std::thread::id> m_threadId{};
};

// Sets TCP_NODELAY; Nagle would hold small frames back for tens of milliseconds.
void SetNoDelay(asio::ip::tcp::socket& s);

uint64_t SteadyMicros();

}  // namespace Ostrel::net
