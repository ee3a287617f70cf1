#include "HttpFetch.h"

#include <netdb.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxRedirects = 3;
constexpr size_t kHeaderMax = 1024;
constexpr size_t kDefaultReadSize = 204800;
constexpr const char* kUserAgent = "HTTP Fetcher";
constexpr const char* kHttpVersion = "HTTP/1.0";

std::atomic<int> g_readTimeoutMs{10000};
std::atomic<int> g_deadlineMs{30000};

using Clock = std::chrono::steady_clock;

// Milliseconds to wait for the next event: the read time-out, cut to what is left of the deadline
// (0 once it has passed).
int WaitMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    const int read = g_readTimeoutMs.load();
    return left < read ? int(left) : read;
}

struct Target {
    std::string hostPart;  // as written in the URL, port included (the Host header)
    std::string host;
    int port = 80;
    std::string path;  // empty: "/"
};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// host[:port][/path], after an optional "http://". Any other scheme is refused, and so is a URL
// with blanks or control characters: they would end the request line or add header lines.
bool SplitUrl(const std::string& url, Target* t) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    size_t start = 0;
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        if (!StartsWithNoCase(url, "http://")) return false;
        start = scheme + 3;
    }
    const size_t slash = url.find('/', start);
    t->hostPart = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    t->path = slash == std::string::npos ? std::string() : url.substr(slash);
    if (t->hostPart.empty()) return false;
    const size_t colon = t->hostPart.rfind(':');
    t->host = t->hostPart.substr(0, colon);
    t->port = 80;
    if (colon != std::string::npos) {
        const std::string digits = t->hostPart.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        int port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return false;
        t->port = port;
    }
    return !t->host.empty();
}

class Socket {
public:
    explicit Socket(Clock::time_point deadline) : m_deadline(deadline) {}
    ~Socket() { close(); }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool connectTo(const Target& t) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(t.port);
        if (getaddrinfo(t.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
        bool ok = false;
        m_fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
        if (m_fd >= 0) ok = finishConnect(::connect(m_fd, found->ai_addr, found->ai_addrlen));
        freeaddrinfo(found);
        return ok;
    }
    // A connection that is neither made nor refused (a host that drops packets) waits no longer
    // than a read would.
    bool finishConnect(int rc) {
        if (rc != 0 && errno != EINPROGRESS) return false;
        if (rc != 0) {
            pollfd p{m_fd, POLLOUT, 0};
            int r;
            do r = ::poll(&p, 1, WaitMs(m_deadline));
            while (r < 0 && errno == EINTR);
            int error = 0;
            socklen_t len = sizeof error;
            if (r <= 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return false;
        }
        // Blocking again: sends and reads wait through poll below.
        const int flags = ::fcntl(m_fd, F_GETFL);
        return flags >= 0 && ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    bool writeAll(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    // Bytes read (0: the peer closed), or -1 on an error, when nothing came within the read
    // time-out or once the whole fetch's deadline has passed.
    ssize_t readSome(char* buffer, size_t size) {
        pollfd p{m_fd, POLLIN, 0};
        for (;;) {
            const int wait = WaitMs(m_deadline);
            if (wait <= 0) return -1;
            const int r = ::poll(&p, 1, wait);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return -1;
            const ssize_t n = ::recv(m_fd, buffer, size, 0);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

private:
    int m_fd = -1;
    Clock::time_point m_deadline;
};

// The header up to and including its empty line (carriage returns not counted). False when the
// peer closes, goes quiet or sends more than kHeaderMax bytes first.
bool ReadHeader(Socket& socket, std::string* header) {
    int newlines = 0;
    while (header->size() < kHeaderMax) {
        char c;
        if (socket.readSome(&c, 1) != 1) return false;
        header->push_back(c);
        if (c == '\n') {
            if (++newlines == 2) return true;
        } else if (c != '\r') {
            newlines = 0;
        }
    }
    return false;
}

// A decimal number starting at `pos` after optional blanks; false when there is none or it does
// not fit in `limit`.
bool ReadNumber(const std::string& text, size_t pos, unsigned long long limit, unsigned long long* value) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
    unsigned long long v = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        v = v * 10 + unsigned(text[pos] - '0');
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

bool ReadStatus(const std::string& header, int* status) {
    const size_t http = header.find("HTTP/");
    if (http == std::string::npos) return false;
    const size_t space = header.find(' ', http);
    if (space == std::string::npos) return false;
    unsigned long long code = 0;
    if (!ReadNumber(header, space + 1, 999, &code)) return false;
    *status = int(code);
    return true;
}

// Fails when the field is there but unreadable; *present tells whether it was there.
bool ReadContentLength(const std::string& header, bool* present, unsigned long long* length) {
    size_t at = header.find("Content-Length:");
    if (at == std::string::npos) at = header.find("Content-length:");
    *present = at != std::string::npos;
    if (!*present) return true;
    return ReadNumber(header, at + std::strlen("Content-Length:"), kHttpFetchBodyCap, length);
}

// *found false: no "Location:" at all.
void ReadLocation(const std::string& header, bool* found, std::string* location) {
    const size_t at = header.find("Location:");
    *found = at != std::string::npos;
    location->clear();
    if (!*found) return;
    size_t pos = at + std::strlen("Location:");
    while (pos < header.size() && (header[pos] == ' ' || header[pos] == '\t')) ++pos;
    const size_t end = header.find_first_of(" \r\n", pos);
    *location = header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

// Reads until the peer closes. Null (and nothing allocated) on a time-out, an error or a body above
// the cap.
char* ReadBody(Socket& socket, size_t readSize, size_t* length) {
    // One byte beyond the cap is room enough to tell an over-cap body from one exactly at it.
    constexpr size_t kLimit = kHttpFetchBodyCap + 1;
    if (readSize == 0) readSize = 4096;  // a zero Content-Length still has to wait for the close
    size_t capacity = readSize < kLimit ? readSize : kLimit;
    char* buffer = static_cast<char*>(std::malloc(capacity + 1));
    if (!buffer) return nullptr;
    size_t used = 0;
    for (;;) {
        if (used == capacity) {
            const size_t next = used + readSize < kLimit ? used + readSize : kLimit;
            char* grown = static_cast<char*>(std::realloc(buffer, next + 1));
            if (!grown) break;
            buffer = grown;
            capacity = next;
        }
        const ssize_t n = socket.readSome(buffer + used, capacity - used);
        if (n < 0) break;
        if (n == 0) {
            char* shrunk = static_cast<char*>(std::realloc(buffer, used + 1));
            if (shrunk) buffer = shrunk;
            buffer[used] = '\0';
            *length = used;
            return buffer;
        }
        used += size_t(n);
        if (used > kHttpFetchBodyCap) break;
    }
    std::free(buffer);
    return nullptr;
}

}  // namespace

void http_fetch_set_read_timeout_ms(int milliseconds) { g_readTimeoutMs = milliseconds > 0 ? milliseconds : 1; }
void http_fetch_set_deadline_ms(int milliseconds) { g_deadlineMs = milliseconds > 0 ? milliseconds : 1; }
int http_fetch_deadline_ms() { return g_deadlineMs.load(); }
int http_fetch_read_timeout_ms() { return g_readTimeoutMs.load(); }

int http_fetch(const char* url, char** out) {
    if (!url || !out) return -1;
    std::string current = url;
    int redirects = 0;
    // One deadline for the whole fetch, redirects included: a peer that drips its bytes never
    // lets the read time-out hit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(g_deadlineMs.load());
    for (;;) {
        Target target;
        if (!SplitUrl(current, &target)) return -1;
        std::string request = "GET " + (target.path.empty() ? std::string("/") : target.path) + " " +
                              kHttpVersion + "\r\n";
        request += "Host: " + target.hostPart + "\r\n";
        request += std::string("User-Agent: ") + kUserAgent + "/" + kHttpVersion + "\r\n";
        request += "Connection: Close\r\n\r\n";

        Socket socket(deadline);
        if (!socket.connectTo(target) || !socket.writeAll(request)) return -1;
        std::string header;
        if (!ReadHeader(socket, &header)) return -1;
        int status = 0;
        if (!ReadStatus(header, &status) || status < 200 || status > 307) return -1;
        if (status >= 300) {
            if (++redirects > kMaxRedirects) return -1;
            bool found = false;
            std::string location;
            ReadLocation(header, &found, &location);
            if (!found) return -1;
            if (!location.empty()) {
                if (!StartsWithNoCase(location, "http:")) return -1;
                current = location;
                continue;
            }
            // An empty Location: this response is the result.
        }
        bool hasLength = false;
        unsigned long long contentLength = 0;
        if (!ReadContentLength(header, &hasLength, &contentLength)) return -1;
        size_t length = 0;
        char* body = ReadBody(socket, hasLength ? size_t(contentLength) : kDefaultReadSize, &length);
        if (!body) return -1;
        if (length > size_t(0x7fffffff)) {
            std::free(body);
            return -1;
        }
        *out = body;
        return int(length);
    }
}
