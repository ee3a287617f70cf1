/*
 * Serves HTTP with one epoll thread that does all socket work and a pool of workers that run the
 * handlers. The loop reads and parses a request and queues it in jobs_; a worker answers it, puts
 * the bytes in done_ and wakes the loop through an eventfd, and the loop sends them. Connections
 * belong to the loop thread alone, and workers know them just by id. Routes are read without a
 * lock, so Get() and Post() have to come before serve(), which itself needs a successful bind().
 * Deadlines are enforced by a periodic sweep.
 */
#include "HttpFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "Log.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// The loop tests for these two before it looks up a connection, so connection ids have to stay
// clear of them.
constexpr uint64_t kListenId = 0, kWakeId = 1;
// Also the longest wait in epoll_wait. A deadline that passes just after a sweep may be noticed
// nearly two periods later.
constexpr int kSweepMs = 100;
// After the last answer: what the peer still sends is read and dropped for this long, so that a
// close with unread bytes (a reset) does not destroy the answer before the peer has read it.
constexpr int kDrainMs = 1000;
constexpr size_t kReadChunk = 16 * 1024;
// Descriptors kept for everything else the simulator opens (nginx, live and game servers, logs).
constexpr int kReservedFds = 256;

Clock::time_point after(Clock::time_point t, int ms) { return t + std::chrono::milliseconds(ms); }

}  // namespace

// One connection, touched only by the loop thread. It goes from Reading to Working when a request
// is complete, to Writing when the answer arrives, and then back to Reading or, before a close, to
// Draining. A refused request skips Working.
struct HttpFront::Conn {
    enum class State { Reading, Working, Writing, Draining };
    uint64_t id = 0;
    int fd = -1;
    State state = State::Reading;
    std::string in, out;
    size_t outPos = 0;
    bool closeAfterWrite = false;
    int requests = 0;
    Clock::time_point waitingSince;  // since when a complete request is awaited
    bool gotBytes = false;           // of the awaited request
    bool peerClosed = false;         // it sent its end: answer what came whole, then close
    bool registered = true;          // in the epoll set (not while a worker answers)
    // Its meaning follows the state: idle or request time while reading, send time while writing,
    // a short grace while draining. It is not looked at while a worker answers.
    Clock::time_point deadline;
};

// Keyed by id and not by descriptor, since the kernel reuses descriptor numbers: a late event or
// answer for a closed connection finds nothing instead of a newcomer.
struct HttpFront::ConnMap {
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> byId;
};

HttpFront::HttpFront(const HttpFrontLimits& limits) : limits_(limits), conns_(new ConnMap) {}

HttpFront::~HttpFront() {
    // The threads use the descriptors, so they must have ended before these are closed.
    stop();
    if (listenFd_ >= 0) close(listenFd_);
    if (epollFd_ >= 0) close(epollFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

void HttpFront::Get(const std::string& pattern, HttpHandler handler) {
    routes_.push_back({"GET", std::regex(pattern), std::move(handler)});
}

void HttpFront::Post(const std::string& pattern, HttpHandler handler) {
    routes_.push_back({"POST", std::regex(pattern), std::move(handler)});
}

bool HttpFront::bind(const std::string& host, int port) {
    addrinfo hints{}, *ai = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &ai) != 0 || !ai) return false;
    int fd = socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
              ::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 1024) == 0;
    freeaddrinfo(ai);
    if (!ok) {
        if (fd >= 0) close(fd);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // Asks the kernel for the port actually bound, which matters when port is 0 and the system
    // picks one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    listenFd_ = fd;

    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenId;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = kWakeId;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);

    maxConnections_ = limits_.maxConnections;
    rlimit rl{};
    // Keeps connections within the process's descriptor limit: with a limit of 1024 at most 768
    // are allowed, and fewer if the configured maximum is lower. The floor is 16.
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        maxConnections_ = std::max(16, std::min(maxConnections_, int(rl.rlim_cur) - kReservedFds));
    return true;
}

void HttpFront::serve() {
    if (loopThread_.joinable() || listenFd_ < 0) return;
    // Zero workers in the limits means one per core but at least 8: 4 cores give 8, 16 cores give
    // 16. An unknown core count is reported as 0 and also gives 8.
    int n = limits_.workers > 0 ? limits_.workers : std::max(8, int(std::thread::hardware_concurrency()));
    for (int i = 0; i < n; ++i) workers_.emplace_back([this] { worker(); });
    loopThread_ = std::thread([this] { loop(); });
}

void HttpFront::stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    // Wakes handlers waiting in sleepUnlessStopping(), which would otherwise hold up the joining
    // of the workers.
    cv_.notify_all();
    if (loopThread_.joinable()) {
        // Set before the write, so that the loop sees it once the eventfd has woken it.
        stopLoop_ = true;
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
        loopThread_.join();
    }
    {
        std::lock_guard<std::mutex> lock(jobMu_);
        // Closed only after the loop has ended, when no new job can arrive. The workers still
        // finish what is queued before they return.
        jobsClosed_ = true;
    }
    jobCv_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

// True after the full time, false as soon as stop() has begun; a caller should then give up its
// wait.
bool HttpFront::sleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

HttpFront::Stats HttpFront::stats() const {
    std::lock_guard<std::mutex> lock(statsMu_);
    return stats_;
}

// ---------------------------------------------------------------- the loop thread

// Out of the epoll set while a worker answers: a peer that hangs up meanwhile is seen at the write.
void HttpFront::setEvents(Conn& c, uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = c.id;
    // An empty mask would not do, because epoll reports hang-ups and errors regardless of it and
    // the loop would keep waking for them.
    if (events == 0) {
        if (c.registered) epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
        c.registered = false;
        return;
    }
    // A descriptor that was taken out has to be added again, as modifying it would fail.
    epoll_ctl(epollFd_, c.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev);
    c.registered = true;
}

void HttpFront::loop() {
    epoll_event events[256];
    Clock::time_point nextSweep = after(Clock::now(), kSweepMs);
    while (!stopLoop_) {
        int n = epoll_wait(epollFd_, events, 256, kSweepMs);
        // A failed wait, such as one broken by a signal, gives -1 and skips the loop.
        for (int i = 0; i < n && !stopLoop_; ++i) {
            uint64_t id = events[i].data.u64;
            if (id == kListenId) {
                acceptAll();
                continue;
            }
            if (id == kWakeId) {
                // Reading resets the counter. Several workers' writes can merge into one wake-up,
                // which is why takeDone() takes everything that is there.
                uint64_t v;
                (void)!read(wakeFd_, &v, sizeof v);
                takeDone();
                continue;
            }
            auto it = conns_->byId.find(id);
            // An earlier event of the same batch may have closed this connection.
            if (it == conns_->byId.end()) continue;
            Conn& c = *it->second;
            if (c.state == Conn::State::Draining) drain(c);
            else if (c.state == Conn::State::Reading && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) onReadable(c);
            else if (c.state == Conn::State::Writing && (events[i].events & (EPOLLOUT | EPOLLHUP | EPOLLERR))) onWritable(c);
        }
        if (Clock::now() >= nextSweep) {
            sweep();
            nextSweep = after(Clock::now(), kSweepMs);
        }
    }
    std::vector<uint64_t> ids;
    // The ids are copied first because closeConn() erases from the map being walked.
    for (auto& e : conns_->byId) ids.push_back(e.first);
    for (uint64_t id : ids) closeConn(id);
}

void HttpFront::acceptAll() {
    for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: make room by the longest waiter, else stop accepting until the sweep.
                if (evictOldestWaiting()) continue;
                epoll_event ev{};
                // The mask stays empty. The listener is level-triggered, so pending connections
                // would otherwise wake the loop without pause; sweep() sets the mask again.
                ev.data.u64 = kListenId;
                epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
                acceptPaused_ = true;
            }
            return;
        }
        // At the limit a newcomer takes the place of a waiting connection. If all the others are
        // being answered, nothing can be evicted and the newcomer is closed and counted as
        // refused.
        if (int(conns_->byId.size()) >= maxConnections_ && !evictOldestWaiting()) {
            close(fd);
            std::lock_guard<std::mutex> lock(statsMu_);
            ++stats_.refused;
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->id = nextId_++;
        c->fd = fd;
        c->waitingSince = Clock::now();
        c->deadline = after(c->waitingSince, limits_.idleMs);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = c->id;
        if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            close(fd);
            continue;
        }
        conns_->byId.emplace(c->id, std::move(c));
        std::lock_guard<std::mutex> lock(statsMu_);
        ++stats_.accepted;
        stats_.open = int(conns_->byId.size());
    }
}

// Frees one connection without cutting off an answer. A draining one goes first, as its answer has
// already been handed to the kernel; otherwise the one that has waited longest for a complete
// request. Bytes that trickle in do not renew waitingSince. Returns false if every connection is
// working or writing.
bool HttpFront::evictOldestWaiting() {
    Conn* oldest = nullptr;
    for (auto& e : conns_->byId) {
        Conn& c = *e.second;
        if (c.state == Conn::State::Draining) {
            oldest = &c;
            break;
        }
        if (c.state == Conn::State::Reading && (!oldest || c.waitingSince < oldest->waitingSince)) oldest = &c;
    }
    if (!oldest) return false;
    closeConn(oldest->id);
    std::lock_guard<std::mutex> lock(statsMu_);
    ++stats_.evicted;
    return true;
}

void HttpFront::onReadable(Conn& c) {
    char buf[kReadChunk];
    for (;;) {
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            // The deadline is set once, at the first byte, and later bytes do not extend it, so a
            // slow sender cannot hold the connection by trickling.
            if (!c.gotBytes) {
                c.gotBytes = true;
                c.deadline = after(Clock::now(), limits_.requestDeadlineMs);
            }
            c.in.append(buf, size_t(n));
            // Never hold more than one request's worth: the parser refuses a larger head or body.
            if (c.in.size() > limits_.message.maxHead + limits_.message.maxBody) break;
            // A short read most likely emptied the socket. If not, level-triggered epoll reports
            // it again.
            if (size_t(n) < sizeof buf) break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            closeConn(c.id);  // the link failed
            return;
        }
        // A read of 0 means the peer has finished sending but may still be reading, so a request
        // that came whole is still answered.
        c.peerClosed = true;
        break;
    }
    parse(c);
    if (c.peerClosed && c.state == Conn::State::Reading) closeConn(c.id);
}

void HttpFront::drain(Conn& c) {
    char buf[kReadChunk];
    for (;;) {
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        // The peer has closed its side or the link failed, so nothing is left to wait for.
        // Otherwise the sweep ends the draining at its deadline.
        closeConn(c.id);
        return;
    }
}

void HttpFront::parse(Conn& c) {
    if (c.in.empty()) return;
    HttpRequest req;
    size_t used = 0;
    ParseResult r = ParseRequest(c.in, limits_.message, &req, &used);
    // The bytes stay in c.in, and the next read parses again from the start of the request.
    if (r == ParseResult::Incomplete) return;
    if (r != ParseResult::Complete) {
        HttpResponse res;
        res.status = r == ParseResult::HeadTooLarge ? 431 : r == ParseResult::BodyTooLarge ? 413
                   : r == ParseResult::Unsupported ? 501 : 400;
        res.set_content(StatusText(res.status), "text/plain");
        // After a refused request it is unknown where the next one begins, so the rest is thrown
        // away and the connection closes after the answer.
        c.in.clear();
        startAnswer(c, SerializeResponse(res, false), true);
        return;
    }
    // Removes just this request. Pipelined bytes behind it stay until its answer is sent, so
    // answers leave in the order of the requests.
    c.in.erase(0, used);
    ++c.requests;
    c.state = Conn::State::Working;
    setEvents(c, 0);
    {
        std::lock_guard<std::mutex> lock(jobMu_);
        // The job carries the id and not a pointer, because the connection may be closed before
        // its answer is ready.
        jobs_.push_back({c.id, std::move(req)});
    }
    jobCv_.notify_one();
}

void HttpFront::startAnswer(Conn& c, std::string bytes, bool close) {
    c.state = Conn::State::Writing;
    c.out = std::move(bytes);
    c.outPos = 0;
    c.closeAfterWrite = close || c.peerClosed;
    c.deadline = after(Clock::now(), limits_.writeDeadlineMs);
    setEvents(c, EPOLLOUT);
    // Tries to send at once; epoll is only needed when the socket buffer cannot take the whole
    // answer.
    onWritable(c);
}

void HttpFront::onWritable(Conn& c) {
    while (c.outPos < c.out.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        ssize_t n = send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n > 0) {
            c.outPos += size_t(n);
            continue;
        }
        // The buffer is full. If 60000 of 100000 bytes went out, outPos is 60000 and the next
        // EPOLLOUT carries on from there.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        closeConn(c.id);
        return;
    }
    if (c.closeAfterWrite) {
        // Ends only the sending side, so the peer sees the end of the answer while its own
        // remaining bytes can still be read.
        shutdown(c.fd, SHUT_WR);
        if (c.peerClosed) {
            closeConn(c.id);
            return;
        }
        c.state = Conn::State::Draining;
        c.in.clear();
        c.deadline = after(Clock::now(), kDrainMs);
        setEvents(c, EPOLLIN);
        return;
    }
    c.out.clear();
    c.outPos = 0;
    c.state = Conn::State::Reading;
    c.waitingSince = Clock::now();
    // Bytes left from a pipelined request already count as its start, so the request deadline
    // applies and not the idle one.
    c.gotBytes = !c.in.empty();
    c.deadline = after(c.waitingSince, c.gotBytes ? limits_.requestDeadlineMs : limits_.idleMs);
    setEvents(c, EPOLLIN);
    parse(c);  // a pipelined request may be waiting already
}

void HttpFront::takeDone() {
    std::vector<Done> done;
    {
        std::lock_guard<std::mutex> lock(doneMu_);
        // Swapped out so that workers can add answers while these are being sent.
        done.swap(done_);
    }
    for (Done& d : done) {
        auto it = conns_->byId.find(d.conn);
        if (it == conns_->byId.end()) continue;  // closed meanwhile
        Conn& c = *it->second;
        // The count includes the request being answered: with a limit of 100, the hundredth answer
        // is the last.
        bool close = d.close || c.requests >= limits_.maxRequestsPerConnection;
        startAnswer(c, std::move(d.bytes), close);
    }
}

void HttpFront::sweep() {
    const Clock::time_point now = Clock::now();
    std::vector<uint64_t> expired;
    for (auto& e : conns_->byId) {
        Conn& c = *e.second;
        // A handler may take as long as it needs, so working connections are passed over.
        if (c.state != Conn::State::Working && now >= c.deadline) expired.push_back(c.id);
    }
    for (uint64_t id : expired) closeConn(id);
    if (!expired.empty()) {
        std::lock_guard<std::mutex> lock(statsMu_);
        stats_.timedOut += expired.size();
    }
    // Descriptors may be free again. If not, acceptAll() pauses once more.
    if (acceptPaused_) {
        acceptPaused_ = false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenId;
        epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
    }
}

// Takes the id by value, since callers pass the id field of the very connection that is destroyed
// here. An unknown id is ignored.
void HttpFront::closeConn(uint64_t id) {
    auto it = conns_->byId.find(id);
    if (it == conns_->byId.end()) return;
    if (it->second->registered) epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second->fd, nullptr);
    close(it->second->fd);
    conns_->byId.erase(it);
    std::lock_guard<std::mutex> lock(statsMu_);
    stats_.open = int(conns_->byId.size());
}

// ---------------------------------------------------------------- workers

void HttpFront::answerRequest(HttpRequest& req, HttpResponse& res) const {
    // Routes are tried in the order they were added, and the pattern must match the whole path.
    // HEAD also accepts a GET route. The flag tells a known path with the wrong method, 405, from
    // an unknown path, 404.
    bool pathKnown = false;
    for (const Route& r : routes_) {
        if (!std::regex_match(req.path, req.matches, r.pattern)) continue;
        pathKnown = true;
        if (r.method != req.method && !(r.method == "GET" && req.method == "HEAD")) continue;
        r.handler(req, res);
        return;
    }
    res.status = pathKnown ? 405 : 404;
    res.set_content(StatusText(res.status), "text/plain");
}

void HttpFront::worker() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(jobMu_);
            jobCv_.wait(lock, [this] { return jobsClosed_ || !jobs_.empty(); });
            // Tests the queue and not jobsClosed_, so jobs still queued at the stop are answered
            // before the thread ends.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        HttpResponse res;
        answerRequest(job.request, res);
        const HttpRequest& req = job.request;
        std::string connection = req.header("connection");
        for (char& ch : connection) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // HTTP/1.1 keeps the connection unless the client asks to close it; with minor version 0
        // it is always closed.
        bool keepAlive = req.minorVersion == 1 && connection.find("close") == std::string::npos;
        std::string bytes = SerializeResponse(res, keepAlive);
        // Cuts the body off after the blank line that ends the head; the 4 is the length of that
        // separator.
        if (req.method == "HEAD") bytes.resize(bytes.find("\r\n\r\n") + 4);
        {
            std::lock_guard<std::mutex> lock(doneMu_);
            done_.push_back({job.conn, std::move(bytes), !keepAlive});
        }
        {
            std::lock_guard<std::mutex> lock(statsMu_);
            ++stats_.answered;
        }
        // Written after the answer is in done_, so that the woken loop finds it there.
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
    }
}

}  // namespace sim
