// libFuzzer target: the picture download's handling of what a web server answers. The input is
// up to four responses (the first and three redirects) separated by the line "--8<--"; each
// connection the download opens is answered with the next one, then closed. Name lookups and
// connections are replaced at link time (--wrap) by a socket pair, so no input reaches a network.
// Checked: a success hands back exactly the bytes after the answered header, terminated; no
// request carries more header lines than the download writes (a redirect cannot add any); no
// more connections are made than the redirect limit allows.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Check.h"
#include "HttpFetch.h"

namespace {

using fuzz::Check;

std::vector<std::string> g_responses;
size_t g_next = 0;              // connections made for this input
std::vector<int> g_serverEnds;  // our ends of the socket pairs of this input

sockaddr_in g_address;
addrinfo g_found;

// Where the header ends as the download reads it: after two line ends in a row (carriage
// returns between them allowed), within 1024 bytes. npos: no header.
size_t HeaderEnd(const std::string& r) {
    int newlines = 0;
    for (size_t i = 0; i < r.size() && i < 1024; ++i) {
        if (r[i] == '\n') {
            if (++newlines == 2) return i + 1;
        } else if (r[i] != '\r') {
            newlines = 0;
        }
    }
    return std::string::npos;
}

}  // namespace

extern "C" {

int __wrap_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** res) {
    g_address = sockaddr_in{};
    g_address.sin_family = AF_INET;
    g_address.sin_port = htons(80);
    g_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    g_found = addrinfo{};
    g_found.ai_family = AF_INET;
    g_found.ai_socktype = SOCK_STREAM;
    g_found.ai_addr = reinterpret_cast<sockaddr*>(&g_address);
    g_found.ai_addrlen = sizeof g_address;
    *res = &g_found;
    return 0;
}

void __wrap_freeaddrinfo(addrinfo*) {}

// The download's socket becomes one end of a pair; the other end holds the next response and is
// closed for writing, so the download reads it and then the end of the stream.
int __wrap_connect(int fd, const sockaddr*, socklen_t) {
    if (g_next >= g_responses.size()) {
        errno = ECONNREFUSED;
        return -1;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    if (dup2(pair[0], fd) < 0) std::abort();
    close(pair[0]);
    const std::string& r = g_responses[g_next++];
    if (!r.empty() && send(pair[1], r.data(), r.size(), MSG_DONTWAIT | MSG_NOSIGNAL) != ssize_t(r.size()))
        std::abort();  // the socket buffer holds more than the longest input
    shutdown(pair[1], SHUT_WR);
    g_serverEnds.push_back(pair[1]);
    return 0;
}

int LLVMFuzzerInitialize(int*, char***) {
    http_fetch_set_read_timeout_ms(5000);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string kCut = "\n--8<--\n";
    const std::string input(reinterpret_cast<const char*>(data), size);
    g_responses.clear();
    for (size_t pos = 0; g_responses.size() < 5;) {
        const size_t cut = input.find(kCut, pos);
        g_responses.push_back(input.substr(pos, cut == std::string::npos ? std::string::npos : cut - pos));
        if (cut == std::string::npos) break;
        pos = cut + kCut.size();
    }
    g_next = 0;
    g_serverEnds.clear();

    char* body = nullptr;
    const int length = http_fetch("http://pictures.test/a/b.png", &body);
    Check(g_next <= 4);
    if (length >= 0) {
        Check(body != nullptr && body[length] == '\0');
        Check(size_t(length) <= kHttpFetchBodyCap);
        const std::string& last = g_responses[g_next - 1];
        const size_t end = HeaderEnd(last);
        Check(end != std::string::npos);
        Check(last.compare(end, std::string::npos, body, size_t(length)) == 0);
        std::free(body);
    } else {
        Check(body == nullptr);
    }
    for (int fd : g_serverEnds) {
        // What the download sent on this connection: one request line and three header lines.
        std::string request;
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) request.append(buffer, size_t(n));
        size_t lines = 0;
        for (size_t at = request.find("\r\n"); at != std::string::npos; at = request.find("\r\n", at + 2)) ++lines;
        Check(lines == 5);
        Check(request.rfind("GET /", 0) == 0);
        Check(request.find('\n') == request.find("\r\n") + 1);
        close(fd);
    }
    return 0;
}

}  // extern "C"
