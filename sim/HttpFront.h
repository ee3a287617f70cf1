// The simulator's HTTP port: the web API under /api, the analytics collector under /collect, the
// pictures under /pic/ and the control interface under /control/, all on one cpp-httplib server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace sim {

class HttpFront {
public:
    HttpFront();
    ~HttpFront();
    httplib::Server& server() { return *server_; }
    // Binds (port 0: any free port); false when the bind fails. serve() then answers on a thread of its own.
    bool bind(const std::string& host, int port);
    void serve();
    int port() const { return port_; }
    void stop();
    // Waits up to ms unless stop() comes first; false when stopping. Used by slow-answer failure modes.
    bool sleepUnlessStopping(int ms);

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mu_;                 // guards stopping_ for the condition variable
    std::condition_variable cv_;
    bool stopping_ = false;
};

}  // namespace sim
