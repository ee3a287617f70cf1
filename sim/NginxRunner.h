// Runs nginx with the RTMP module as a child process, from a configuration generated into a fresh
// temporary folder (all its paths inside it), on one loopback port. Stopping ends the child and
// removes the folder.
#pragma once

#include <string>
#include <sys/types.h>

namespace sim {

class NginxRunner {
public:
    ~NginxRunner();
    // port 0 picks a free port. Waits until nginx accepts connections (up to 5 s).
    bool start(const std::string& nginx, const std::string& module, const std::string& host, int port,
               std::string* error);
    void stop();
    int port() const { return port_; }
    const std::string& folder() const { return dir_; }
    // The configuration start() would write (exposed for tests).
    static std::string config(const std::string& module, const std::string& dir, const std::string& host,
                              int port, bool asRoot);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

// True when the nginx binary and the RTMP module exist (tests skip otherwise).
bool nginxAvailable(const std::string& nginx, const std::string& module);
// A port that was free a moment ago on host (for children that cannot report the port they bound).
int freeTcpPort(const std::string& host);

}  // namespace sim
