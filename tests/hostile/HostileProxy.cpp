#include "HostileProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace hostile {

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxReply = 64 * 1024 * 1024;
constexpr uint32_t kMaxFrame = 16 * 1024 * 1024;  // the proxy's own bound, above any real frame
constexpr uint16_t kHelloAck = 0x8001;
constexpr uint16_t kNotify = 0x8100;
constexpr uint16_t kSnapshot = 1;

int Listen(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

bool ReadExactly(int fd, char* out, size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

uint32_t GetU32(const char* p) {
    return (uint32_t(uint8_t(p[0])) << 24) | (uint32_t(uint8_t(p[1])) << 16) | (uint32_t(uint8_t(p[2])) << 8) |
           uint32_t(uint8_t(p[3]));
}
uint16_t GetU16(const char* p) { return static_cast<uint16_t>((uint8_t(p[0]) << 8) | uint8_t(p[1])); }

// The head without its Content-Length, Transfer-Encoding and Connection lines.
std::string StripHeaders(const std::string& head) {
    std::string out;
    size_t pos = 0;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.rfind("content-length:", 0) != 0 && lower.rfind("transfer-encoding:", 0) != 0 &&
            lower.rfind("connection:", 0) != 0 && lower.rfind("keep-alive:", 0) != 0)
            out += line + "\r\n";
        pos = end + 2;
    }
    return out;
}

std::string QueryOp(const std::string& requestLine) {
    size_t q = requestLine.find('?');
    if (q == std::string::npos) return "";
    const size_t end = requestLine.find(' ', q);
    const std::string query = requestLine.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1);
    size_t at = 0;
    while (at < query.size()) {
        size_t amp = query.find('&', at);
        if (amp == std::string::npos) amp = query.size();
        if (query.compare(at, 2, "a=") == 0) return query.substr(at + 2, amp - at - 2);
        at = amp + 1;
    }
    return "";
}

}  // namespace

std::string U16(uint16_t v) { return std::string{char(v >> 8), char(v & 0xff)}; }
std::string U32(uint32_t v) { return std::string{char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)}; }
std::string AlsString(const std::string& text) { return U32(static_cast<uint32_t>(text.size())) + text; }
std::string AlsFrame(uint16_t type, const std::string& payload) {
    return U32(static_cast<uint32_t>(payload.size())) + U16(type) + payload;
}

bool Proxy::Start(int webUpstreamPort, int alsUpstreamPort) {
    m_webUpstream = webUpstreamPort;
    m_alsUpstream = alsUpstreamPort;
    m_webListener = Listen(&m_webPort);
    m_alsListener = Listen(&m_alsPort);
    if (m_webListener < 0 || m_alsListener < 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.emplace_back([this] { AcceptLoop(m_webListener, true); });
    m_threads.emplace_back([this] { AcceptLoop(m_alsListener, false); });
    return true;
}

void Proxy::Stop() {
    if (m_stopping.exchange(true)) return;
    for (int fd : {m_webListener, m_alsListener, m_gameListener})
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
    }
    // Threads may still add threads while the first ones end: join until none is left.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
            threads.swap(m_threads);
        }
        if (threads.empty()) break;
        for (auto& t : threads) t.join();
        threads.clear();
    }
    for (int fd : {m_webListener, m_alsListener, m_gameListener, m_udp})
        if (fd >= 0) ::close(fd);
    m_webListener = m_alsListener = m_gameListener = m_udp = -1;
}

void Proxy::Track(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open.push_back(fd);
    if (m_stopping) ::shutdown(fd, SHUT_RDWR);
}

void Proxy::Untrack(int fd) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
    }
    ::close(fd);
}

void Proxy::RewriteGamePort(std::string& bytes) const {
    if (m_gamePort == 0) return;
    const std::string from = "\"gs_port\":" + std::to_string(m_gameUpstream);
    const std::string to = "\"gs_port\":" + std::to_string(m_gamePort);
    if (from.size() != to.size()) return;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

bool Proxy::StartGame(int gameUpstreamPort) {
    m_gameUpstream = gameUpstreamPort;
    // One port number for both: a free UDP port, then TCP on the same number (tried a few times).
    for (int attempt = 0; attempt < 20 && m_gameListener < 0; ++attempt) {
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (udp < 0 || ::bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(udp, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            if (udp >= 0) ::close(udp);
            return false;
        }
        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (tcp >= 0 && ::bind(tcp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(tcp, 16) == 0) {
            m_udp = udp;
            m_gameListener = tcp;
            m_gamePort = ntohs(addr.sin_port);
        } else {
            if (tcp >= 0) ::close(tcp);
            ::close(udp);
        }
    }
    if (m_gameListener < 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.emplace_back([this] { AcceptLoop(m_gameListener, false, true); });
    m_threads.emplace_back([this] { RelayDatagrams(); });
    return true;
}

bool Proxy::GameClientKnown() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_gameClientKnown && m_gameToken.size() == 8;
}

void Proxy::SendToGameClient(const std::vector<std::string>& datagrams) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_gameClientKnown || m_udp < 0) return;
    for (std::string d : datagrams) {
        const size_t mark = d.find(kTokenMark);
        if (mark != std::string::npos && m_gameToken.size() == 8) d.replace(mark, 8, m_gameToken);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = m_gameClientAddr;
        to.sin_port = m_gameClientPort;
        ::sendto(m_udp, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

void Proxy::RewriteGameDatagrams(std::function<void(std::string&)> rewrite) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gameRewrite = std::move(rewrite);
}

void Proxy::RelayDatagrams() {
    sockaddr_in upstream{};
    upstream.sin_family = AF_INET;
    upstream.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    upstream.sin_port = htons(static_cast<uint16_t>(m_gameUpstream));
    std::string buffer(65536, '\0');
    while (!m_stopping) {
        pollfd p{m_udp, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_udp, &buffer[0], buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        std::string d = buffer.substr(0, static_cast<size_t>(n));
        if (from.sin_port == upstream.sin_port) {
            std::function<void(std::string&)> rewrite;
            sockaddr_in client{};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_gameClientKnown) continue;
                rewrite = m_gameRewrite;
                client.sin_family = AF_INET;
                client.sin_addr.s_addr = m_gameClientAddr;
                client.sin_port = m_gameClientPort;
            }
            if (rewrite) rewrite(d);
            ++m_gameDatagrams;
            ::sendto(m_udp, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
        } else {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_gameClientAddr = from.sin_addr.s_addr;
                m_gameClientPort = from.sin_port;
                m_gameClientKnown = true;
            }
            ::sendto(m_udp, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&upstream), sizeof upstream);
        }
    }
}

void Proxy::AcceptLoop(int listener, bool web) { AcceptLoop(listener, web, false); }

void Proxy::AcceptLoop(int listener, bool web, bool game) {
    while (!m_stopping) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stopping || (errno != EINTR && errno != ECONNABORTED)) return;
            continue;
        }
        Track(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.emplace_back([this, fd, web, game] { game ? ServeGame(fd) : web ? ServeWeb(fd) : ServeAls(fd); });
    }
}

void Proxy::SetWeb(const std::string& op, std::vector<WebAnswer> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_web[op] = std::move(answers);
    m_seen[op] = 0;
}

void Proxy::ClearWeb() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_web.clear();
}

int Proxy::WebRequests(const std::string& op) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_seen.find(op);
    return it == m_seen.end() ? 0 : it->second;
}

WebAnswer Proxy::NextAnswer(const std::string& op) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int n = m_seen[op]++;
    if (!op.empty()) ++m_seen[""];
    auto it = m_web.find(op);
    if (it == m_web.end()) it = m_web.find("");
    if (it == m_web.end() || it->second.empty()) return WebAnswer();
    return it->second[std::min<size_t>(static_cast<size_t>(n), it->second.size() - 1)];
}

void Proxy::InjectAlsMidSession(const AlsInjection& injection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_midInjection = std::make_unique<AlsInjection>(injection);
}

void Proxy::InjectAls(const AlsInjection& injection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_injection = std::make_unique<AlsInjection>(injection);
}

void Proxy::RewriteSnapshots(std::function<std::string(const std::string&)> rewrite) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rewrite = std::move(rewrite);
}

void Proxy::ServeWeb(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            Untrack(client);
            return;
        }
        head.append(buffer, static_cast<size_t>(n));
    }
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const WebAnswer answer = NextAnswer(QueryOp(requestLine));
    if (answer.kind == WebAnswer::Kind::Idle) {
        // Hold the connection open without a byte until the client gives up or the proxy stops.
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        Untrack(client);
        return;
    }
    const size_t headEnd = head.find("\r\n\r\n");
    const std::string request = StripHeaders(head.substr(0, headEnd + 2)) + "Connection: close\r\n\r\n";
    std::string reply;
    const int upstream = Connect(m_webUpstream);
    if (upstream >= 0) {
        Track(upstream);
        if (SendAll(upstream, request)) {
            ssize_t n;
            while (reply.size() < kMaxReply && (n = ::recv(upstream, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<size_t>(n));
        }
        Untrack(upstream);
    }
    const size_t split = reply.find("\r\n\r\n");
    if (split == std::string::npos) {
        Untrack(client);  // no answer upstream: none here either
        return;
    }
    std::string body = reply.substr(split + 4);
    if (answer.kind == WebAnswer::Kind::Body) {
        body = answer.body;
    } else {
        // The live server is reached through this proxy too.
        const std::string from = "\"port\":" + std::to_string(m_alsUpstream);
        const size_t at = body.find(from);
        if (at != std::string::npos && body.find("\"als\"") != std::string::npos)
            body.replace(at, from.size(), "\"port\":" + std::to_string(m_alsPort));
        RewriteGamePort(body);
    }
    const std::string out = StripHeaders(reply.substr(0, split + 2)) + "Content-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
    if (answer.kind == WebAnswer::Kind::Drip) {
        for (size_t i = 0; i < out.size() && !m_stopping; ++i) {
            if (!SendAll(client, out.data() + i, 1)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.dripMs));
        }
    } else {
        SendAll(client, out);
    }
    ::shutdown(client, SHUT_WR);
    while (::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    Untrack(client);
}

void Proxy::RelayFrames(int client, int upstreamPort, const std::function<bool(uint16_t, std::string&)>& forward) {
    const int upstream = Connect(upstreamPort);
    if (upstream < 0) {
        Untrack(client);
        return;
    }
    Track(upstream);
    // Client to server: as it comes.
    std::thread up([client, upstream] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0)
            if (!SendAll(upstream, buffer, static_cast<size_t>(n))) break;
        ::shutdown(upstream, SHUT_WR);
    });
    // Server to client: frame by frame, so that frames can be rewritten and bytes put in between.
    char header[6];
    std::string payload;
    while (ReadExactly(upstream, header, sizeof header)) {
        const uint32_t length = GetU32(header);
        const uint16_t type = GetU16(header + 4);
        if (length > kMaxFrame) break;
        payload.resize(length);
        if (length > 0 && !ReadExactly(upstream, &payload[0], length)) break;
        if (!forward(type, payload)) break;
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(upstream, SHUT_RDWR);
    up.join();
    Untrack(upstream);
    Untrack(client);
}

void Proxy::ServeAls(int client) {
    RelayFrames(client, m_alsUpstream, [this, client](uint16_t type, std::string& payload) {
        const uint32_t length = static_cast<uint32_t>(payload.size());
        std::function<std::string(const std::string&)> rewrite;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            rewrite = m_rewrite;
        }
        if (type == kNotify && length >= 10 && GetU16(payload.data()) == kSnapshot) {
            ++m_snapshots;
            const uint32_t textLength = GetU32(payload.data() + 6);
            if (rewrite && textLength <= length - 10) {
                const std::string text = rewrite(payload.substr(10, textLength));
                payload = payload.substr(0, 6) + AlsString(text) + payload.substr(10 + textLength);
            }
        }
        RewriteGamePort(payload);
        if (!SendAll(client, AlsFrame(type, payload))) return false;
        const bool handshake = type == kHelloAck && length >= 6 && GetU32(payload.data() + 2) == 0;
        if (handshake) ++m_alsSessions;
        if (!handshake && m_alsSessions.load() == 0) return true;
        // Right after the accepted handshake the once-only injection; later, the mid-session one.
        std::unique_ptr<AlsInjection> injection;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            injection.swap(handshake ? m_injection : m_midInjection);
        }
        if (!injection) return true;
        SendAll(client, injection->bytes);
        if (!handshake) ++m_midInjections;
        return !injection->closeAfter;
    });
}

}  // namespace hostile

namespace hostile {

void Proxy::ServeGame(int client) {
    RelayFrames(client, m_gameUpstream, [this, client](uint16_t type, std::string& payload) {
        // HELLO_ACK: u16 version, i32 result, i32 reason, u64 token, u16 UDP port.
        if (type == kHelloAck && payload.size() >= 20) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gameToken = payload.substr(10, 8);
            if (GetU16(payload.data() + 18) != 0) payload.replace(18, 2, U16(static_cast<uint16_t>(m_gamePort)));
        }
        return SendAll(client, AlsFrame(type, payload));
    });
}

}  // namespace hostile
