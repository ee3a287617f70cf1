/*
 * Runs an asio loop on one thread, with a work guard taken before the thread starts so that the
 * loop does not return while it has nothing to do.
 */
#include "net/IoThread.h"

#include <chrono>

namespace Ostrel::net {

IoThread::IoThread() = default;

IoThread::~IoThread() {
    Stop();
}

void IoThread::Start() {
    if (m_thread.joinable()) return;
    m_work.emplace(m_io.get_executor());
    m_thread = std::thread([this] {
        m_threadId = std::this_thread::get_id();
        m_io.run();
    });
}

void IoThread::Stop() {
    m_work.reset();
    m_io.stop();
    // A thread cannot join itself, so a call from a handler skips the join and leaves the thread
    // joinable.
    if (m_thread.joinable() && !OnThread()) m_thread.join();
}

void SetNoDelay(asio::ip::tcp::socket& s) {
    asio::error_code ec;
    s.set_option(asio::ip::tcp::no_delay(true), ec);
}

uint64_t SteadyMicros() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace Ostrel::net
