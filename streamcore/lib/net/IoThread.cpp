#include "net/IoThread.h"

#include <chrono>

namespace Ostrel::net {

IoThread::IoThread() = default;

IoThread::~IoThread() {
    Stop();
}

void IoThread::Start() {
    if (thread_.joinable()) return;
    work_.emplace(io_.get_executor());
    thread_ = std::thread([this] {
        threadId_ = std::this_thread::get_id();
        io_.run();
    });
}

void IoThread::Stop() {
    work_.reset();
    io_.stop();
    if (thread_.joinable() && !OnThread()) thread_.join();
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
