// Runs nginx with the RTMP module as a child process, from a configuration generated into a fresh
// temporary folder (all its paths inside it), on one loopback port, and restarts it when it dies.
// Stopping ends the child and removes the folder.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace sim {

class NginxRunner {
public:
    ~NginxRunner();
    // port 0 picks a free port. Waits until nginx accepts connections (up to 5 s), then watches it:
    // when nginx ends on its own it is started again on the same port, so publishers can reconnect.
    bool start(const std::string& nginx, const std::string& module, const std::string& host, int port,
               std::string* error);
    void stop();
    // The next time nginx ends on its own, it is started again only after `ms` (an outage of a
    // known length for tests); once.
    void holdNextRestart(int ms);
    // Before start: nginx asks this URL (HTTP POST, its on_play notification) before each play
    // begins and lets the play go on when it answers 2xx. Empty: no hook.
    void setPlayHook(const std::string& url) { playHook_ = url; }
    int port() const { return port_; }
    const std::string& folder() const { return dir_; }
    // The configuration start() would write (exposed for tests).
    static std::string config(const std::string& module, const std::string& dir, const std::string& host,
                              int port, bool asRoot, const std::string& playHook = std::string());

private:
    // Forks nginx from the written configuration and waits until it accepts connections.
    bool spawn(std::string* error);
    // The watch thread: restarts nginx whenever it ended without stop().
    void watch();
    bool stopping();

    std::string nginx_, host_;  // set by start() before the watch thread runs
    int port_ = 0;              // set by start() before the watch thread runs
    std::string dir_;           // set by start() before the watch thread runs
    std::string playHook_;      // set before start()
    pid_t pid_ = -1;            // the watch thread while it runs, the owner otherwise
    std::mutex mu_;             // guards stopping_ and holdMs_
    std::condition_variable cv_;
    bool stopping_ = false;  // mu_
    int holdMs_ = 0;         // mu_: the wait before the next restart
    std::thread watch_;      // owner
};

// True when the nginx binary and the RTMP module exist (tests skip otherwise).
bool nginxAvailable(const std::string& nginx, const std::string& module);
// A port that was free a moment ago on host (for children that cannot report the port they bound).
int freeTcpPort(const std::string& host);

}  // namespace sim
