// The simulator's HTTP port: the web API under /api, the analytics collector under /collect, the
// pictures under /pic/, nginx's play hook and the control interface under /control/.
//
// Event-driven: one thread owns every connection (epoll) and reads each request whole before a
// route sees it, so a slow or idle peer costs a descriptor and a buffer, never a thread. Complete
// requests run on a pool of workers (routes may sleep: the slow-answer failure mode). Bounds: a
// whole-request deadline from its first byte, an idle time-out between requests, a write deadline,
// head and body sizes, and a connection count; at the count the connection that has waited longest
// without a complete request gives way to the newcomer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "HttpMessage.h"

namespace sim {

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

struct HttpFrontLimits {
    int requestDeadlineMs = 5000;  // first byte of a request to its last
    int idleMs = 5000;             // a kept-alive connection with no request
    int writeDeadlineMs = 5000;    // an answer fully sent
    int maxConnections = 4096;     // also kept below the descriptor limit
    int maxRequestsPerConnection = 100;
    int workers = 0;               // 0: as many as cores, at least 8
    HttpLimits message;
};

class HttpFront {
public:
    explicit HttpFront(const HttpFrontLimits& limits = HttpFrontLimits());
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Routes: the pattern must match the whole decoded path; its groups land in matches.
    // Registered before serve().
    void Get(const std::string& pattern, HttpHandler handler);
    void Post(const std::string& pattern, HttpHandler handler);

    // Binds and listens (port 0: any free port); false when that fails. serve() then answers.
    bool bind(const std::string& host, int port);
    void serve();
    int port() const { return port_; }
    void stop();
    // Waits up to ms unless stop() comes first; false when stopping. Used by slow-answer failure modes.
    bool sleepUnlessStopping(int ms);

    struct Stats {
        int open = 0;              // connections now
        uint64_t accepted = 0, answered = 0, timedOut = 0, evicted = 0, refused = 0;
    };
    Stats stats() const;

private:
    struct Route {
        std::string method;
        std::regex pattern;
        HttpHandler handler;
    };
    struct Conn;
    struct Job {
        uint64_t conn;
        HttpRequest request;
    };
    struct Done {
        uint64_t conn;
        std::string bytes;
        bool close;
    };

    void loop();
    void worker();
    void acceptAll();
    void onReadable(Conn& c);
    void onWritable(Conn& c);
    void drain(Conn& c);
    void parse(Conn& c);
    void startAnswer(Conn& c, std::string bytes, bool close);
    void takeDone();
    void sweep();
    void closeConn(uint64_t id);
    void setEvents(Conn& c, uint32_t events);
    bool evictOldestWaiting();
    void answerRequest(HttpRequest& req, HttpResponse& res) const;

    const HttpFrontLimits limits_;
    int maxConnections_ = 0;
    std::vector<Route> routes_;  // written before serve(), read-only afterwards
    int listenFd_ = -1, epollFd_ = -1, wakeFd_ = -1;
    int port_ = 0;
    std::thread loopThread_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopLoop_{false};

    // Loop thread only.
    struct ConnMap;
    std::unique_ptr<ConnMap> conns_;
    uint64_t nextId_ = 2;
    bool acceptPaused_ = false;

    mutable std::mutex statsMu_;  // guards stats_
    Stats stats_;

    std::mutex jobMu_;  // guards jobs_, jobsClosed_
    std::condition_variable jobCv_;
    std::deque<Job> jobs_;
    bool jobsClosed_ = false;

    std::mutex doneMu_;  // guards done_
    std::vector<Done> done_;

    std::mutex mu_;  // guards stopping_ for the condition variable
    std::condition_variable cv_;
    bool stopping_ = false;
};

}  // namespace sim
