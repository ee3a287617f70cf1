// A web API of the test's own on 127.0.0.1 (ephemeral port): records each request target and
// answers from a per-action script; helpers to pump the engine's main loop.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Director.h"

namespace testutil {

struct Reply {
    int status = 200;
    std::string body = "{\"ret\":0,\"msg\":\"ok\"}";
    bool hang = false;  // hold the answer until the server stops (the client's read time-out hits)
    bool drip = false;  // send the body a byte every 300 ms, never finishing, until the server stops
};

class TestWebServer {
public:
    TestWebServer() {
        m_server.Get("/api", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the listening loop has started is lost (the loop then never ends), so wait.
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestWebServer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_all();
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string endpoint() const { return origin() + "/api"; }

    // The reply for requests whose "a" parameter is action (default: 200 {"ret":0,"msg":"ok"}).
    void script(const std::string& action, Reply reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[action] = std::move(reply);
    }

    // Request targets ("/api?...") in arrival order.
    std::vector<std::string> targets() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_targets;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_targets.size();
    }
    size_t countAction(const std::string& action) {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (const std::string& t : m_targets) n += t.find("a=" + action + "&") != std::string::npos;
        return n;
    }

private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        Reply reply;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_targets.push_back(req.target);
            auto it = m_replies.find(req.get_param_value("a"));
            if (it != m_replies.end()) reply = it->second;
            if (reply.hang) {
                m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_stopping; });
                return;
            }
        }
        if (reply.drip) {
            res.status = reply.status;
            // Announces far more than it sends: the transfer only ends when the client gives up.
            res.set_content_provider(1u << 20, "application/json", [this](size_t, size_t, httplib::DataSink& sink) {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_cv.wait_for(lock, std::chrono::milliseconds(300), [this] { return m_stopping; })) return false;
                lock.unlock();
                return sink.write(" ", 1);
            });
            return;
        }
        res.status = reply.status;
        res.set_content(reply.body, "application/json");
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_cv;
    bool m_stopping = false;
    std::map<std::string, Reply> m_replies;
    std::vector<std::string> m_targets;
};

// Runs frames of the engine (manual dt) until pred holds or timeout passes; true when it held.
inline bool PumpUntil(const std::function<bool()>& pred, double timeoutSeconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Director::getInstance()->mainLoop(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testutil
