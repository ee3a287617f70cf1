/*
 * Runs an HTTP server on a thread of its own. bind() claims the port and records its number, and
 * must succeed before serve() starts the listening loop on it; stop() wakes handlers waiting in
 * sleepUnlessStopping(), then ends the loop and joins the thread.
 */
#include "HttpFront.h"

#include <httplib.h>

#include <chrono>

namespace sim {

HttpFront::HttpFront() : server_(new httplib::Server) {
    server_->set_payload_max_length(64 * 1024);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    server_->set_keep_alive_max_count(100);
}

HttpFront::~HttpFront() { stop(); }

bool HttpFront::bind(const std::string& host, int port) {
    if (port == 0) {
        port_ = server_->bind_to_any_port(host);
        if (port_ <= 0) return false;
    } else {
        if (!server_->bind_to_port(host, port)) return false;
        port_ = port;
    }
    return true;
}

void HttpFront::serve() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the listening loop has started is lost (the loop then never ends), so wait.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpFront::stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    // Waiters are woken before the join: a handler still sleeping would otherwise hold up the
    // server's end for the rest of its delay.
    cv_.notify_all();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

bool HttpFront::sleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    // wait_for() yields the value of stopping_, hence the negation.
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

}  // namespace sim
