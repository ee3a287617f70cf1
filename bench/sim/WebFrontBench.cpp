// The simulator's web front under a slow-connection flood, on loopback: `slow` connections that each
// send one header line a second and never finish their request (reopened when the server closes
// them), plus `idle` connections that send nothing; meanwhile a real user makes `requests` web API
// calls, each on a new connection. Reports the real user's answer times (median, p99, max), how many
// calls went unanswered within `patience_ms`, and how many flood connections were open on average.
// Usage: sim_web_front_bench [slow=500] [idle=500] [requests=200] [patience_ms=3000]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

// One flood connection: slow ones send the start of a request, then a header line a second.
struct Flood {
    int fd = -1;
    bool slow = false;
    int lines = 0;
};

bool sendAll(int fd, const std::string& s) {
    return send(fd, s.data(), s.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(s.size());
}

// True while the peer has not closed (nothing to read, or bytes waiting).
bool stillOpen(int fd) {
    char c;
    ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN || errno == EINPROGRESS));
}

// A real user's call on a new connection; milliseconds to the whole answer, or -1 past patience.
double realCall(int port, int patienceMs) {
    auto t0 = Clock::now();
    int fd = connectTo(port);
    if (fd < 0) return -1;
    const std::string req = "GET /api?m=Anony&a=client_ver&ver=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, patienceMs) != 1 || !sendAll(fd, req)) {
        close(fd);
        return -1;
    }
    std::string got;
    char buf[4096];
    for (;;) {
        int left = patienceMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
        if (left <= 0) break;
        p = {fd, POLLIN, 0};
        if (poll(&p, 1, left) != 1) break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    close(fd);
    if (got.find("\"ret\":0") == std::string::npos) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const int slow = argc > 1 ? std::atoi(argv[1]) : 500;
    const int idle = argc > 2 ? std::atoi(argv[2]) : 500;
    const int requests = argc > 3 ? std::atoi(argv[3]) : 200;
    const int patienceMs = argc > 4 ? std::atoi(argv[4]) : 3000;

    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }

    sim::Options o;
    o.webPort = o.alsPort = o.gsTcpPort = o.rtmpPort = 0;
    o.bots = 0;
    o.rtmp = false;
    o.game = false;
    sim::Simulator simulator(o);
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    const int port = simulator.endpoints().web;

    std::vector<Flood> flood(size_t(slow + idle));
    for (size_t i = 0; i < flood.size(); ++i) flood[i].slow = int(i) < slow;
    std::atomic<bool> done{false};
    std::atomic<long> openSum{0}, openSamples{0}, reopened{0};
    std::thread flooder([&] {
        while (!done) {
            int open = 0;
            for (Flood& f : flood) {
                if (f.fd >= 0 && !stillOpen(f.fd)) {
                    close(f.fd);
                    f.fd = -1;
                    ++reopened;
                }
                if (f.fd < 0) {
                    f.fd = connectTo(port);
                    f.lines = 0;
                }
                if (f.fd < 0) continue;
                ++open;
                if (!f.slow) continue;
                std::string line = f.lines == 0 ? "GET /api?m=Anony&a=client_ver HTTP/1.1\r\n"
                                                : "X-Slow-" + std::to_string(f.lines) + ": a\r\n";
                if (sendAll(f.fd, line)) ++f.lines;
            }
            openSum += open;
            ++openSamples;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(2));  // the flood in place
    std::vector<double> times;
    int unanswered = 0;
    for (int i = 0; i < requests; ++i) {
        double ms = realCall(port, patienceMs);
        if (ms < 0) ++unanswered;
        else times.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
    flooder.join();
    for (Flood& f : flood)
        if (f.fd >= 0) close(f.fd);
    simulator.stop();

    std::printf("web front: %d slow + %d idle connections (on average %.0f open, %ld closed by the server and reopened)\n",
                slow, idle, openSamples ? double(openSum) / double(openSamples) : 0.0, long(reopened));
    std::printf("real calls: %d, answered %zu, unanswered within %d ms: %d\n", requests, times.size(), patienceMs, unanswered);
    std::printf("answer time ms: median %.2f  p99 %.2f  max %.2f\n", percentile(times, 0.5), percentile(times, 0.99),
                times.empty() ? -1.0 : *std::max_element(times.begin(), times.end()));
    return 0;
}
