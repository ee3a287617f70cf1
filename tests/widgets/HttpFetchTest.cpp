/*
 * Runs http_fetch against loopback servers whose handlers write raw replies, so that each test
 * decides every byte and pause the client sees. A result of 0 or more is the body's length, and -1
 * is failure. The fixture puts the time-outs back around each test, and two parameterised suites
 * derived from it cover redirect chains and replies that must fail. Tests that hold a reply open
 * must let the handler go before the server is destroyed, because its destructor joins the handler
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "HttpFetch.h"
#include "RawServer.h"

using widgetstest::Gate;
using widgetstest::RawServer;

namespace {

// Cuts out what stands between the first and second blank of the request line: "GET /2 HTTP/1.0"
// gives "/2".
std::string Path(const std::string& request) {
    const size_t a = request.find(' ');
    const size_t b = request.find(' ', a + 1);
    return request.substr(a + 1, b - a - 1);
}

struct Fetched {
    int result;
    std::string body;
};

// Takes over the buffer that a successful fetch hands out: copies it by length, so that zero bytes
// inside a body would survive, then frees it. On failure there is nothing to free and the body
// stays empty.
Fetched Fetch(const std::string& url) {
    char* data = nullptr;
    const int n = http_fetch(url.c_str(), &data);
    Fetched f{n, {}};
    if (n >= 0) {
        EXPECT_NE(data, nullptr);
        EXPECT_EQ(data[n], '\0');  // terminated after the body
        f.body.assign(data, size_t(n));
        std::free(data);
    }
    return f;
}

// The time-outs are set through free functions and would outlast a test that shortens them, so
// they are set both before and after each one.
class HttpFetch : public ::testing::Test {
protected:
    void SetUp() override {
        http_fetch_set_read_timeout_ms(10000);
        http_fetch_set_deadline_ms(30000);
    }
    void TearDown() override {
        http_fetch_set_read_timeout_ms(10000);
        http_fetch_set_deadline_ms(30000);
    }
};

TEST_F(HttpFetch, SendsAMinimalHttp10RequestAndReturnsTheBody) {
    RawServer server([](int fd, const std::string&) {
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    });
    const Fetched f = Fetch(server.url("/pic/a.png"));
    EXPECT_EQ(f.result, 5);
    EXPECT_EQ(f.body, "hello");
    // The Host field carries the port too. The whole header is compared as one string, so the
    // order of its fields counts as well.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(server.requests().at(0), "GET /pic/a.png HTTP/1.0\r\nHost: " + host +
                                           "\r\nUser-Agent: HTTP Fetcher/HTTP/1.0\r\nConnection: Close\r\n\r\n");
}

TEST_F(HttpFetch, BodyWithoutContentLengthIsReadToTheCloseAndMayExceedTheDefaultReadSize) {
    const std::string big(300000, 'x');  // beyond the 204800-byte first read
    // Without a length only the close ends the body; the server closes the connection when the
    // handler returns.
    RawServer server([&](int fd, const std::string&) { RawServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n" + big); });
    const Fetched f = Fetch(server.url("/"));
    EXPECT_EQ(f.result, int(big.size()));
    EXPECT_EQ(f.body, big);
}

TEST_F(HttpFetch, BodyLengthIsWhatArrivedWhateverTheHeaderSaid) {
    RawServer server([](int fd, const std::string&) {
        // The header announces 3 bytes but 6 arrive, and all 6 are returned.
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-length: 3\r\n\r\nabcdef");
    });
    EXPECT_EQ(Fetch(server.url("/")).body, "abcdef");
}

// Redirect chains: each hop answers 302 to the next one until `hops` redirects were sent.
struct RedirectCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int hops;
    bool withLocation;
    bool ok;
};

class HttpFetchRedirects : public HttpFetch, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(HttpFetchRedirects, FollowsUpToThreeWithLocation) {
    const RedirectCase c = GetParam();
    // The handler needs the port for its Location lines, but the port is known only once the
    // server exists. It is captured by reference and set before the first fetch, so the handler
    // never sees the 0.
    int port = 0;
    RawServer server([&](int fd, const std::string& request) {
        // The path is the hop number behind a slash: "/0" is the first request, and + 1 skips the
        // slash.
        const int hop = std::atoi(Path(request).c_str() + 1);
        if (hop < c.hops) {
            std::string reply = "HTTP/1.0 302 Found\r\n";
            if (c.withLocation) reply += "Location: http://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(hop + 1) + "\r\n";
            RawServer::Send(fd, reply + "\r\n");
        } else {
            RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone");
        }
    });
    port = server.port();
    const Fetched f = Fetch(server.url("/0"));
    if (c.ok) {
        EXPECT_EQ(f.result, 4);
        EXPECT_EQ(f.body, "done");
        // Each hop opens a connection of its own, so three redirects make four.
        EXPECT_EQ(server.connections(), c.hops + 1);
    } else {
        EXPECT_EQ(f.result, -1);
    }
}

// Three redirects are followed and the fourth is one too many. A 302 without a Location line fails
// at once.
INSTANTIATE_TEST_SUITE_P(Chains, HttpFetchRedirects,
                         ::testing::Values(RedirectCase{"none", 0, true, true}, RedirectCase{"one", 1, true, true},
                                           RedirectCase{"three", 3, true, true},
                                           RedirectCase{"fourth_fails", 4, true, false},
                                           RedirectCase{"missing_location_fails", 1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Replies that must fail cleanly.
struct FailCase {
    const char* name;
    std::string reply;
};

class HttpFetchFailures : public HttpFetch, public ::testing::WithParamInterface<FailCase> {};

TEST_P(HttpFetchFailures, Fail) {
    const std::string reply = GetParam().reply;
    RawServer server([&](int fd, const std::string&) { RawServer::Send(fd, reply); });
    // The pointer must still be null after a failure, so a caller has nothing to free when it gets
    // -1.
    char* data = nullptr;
    EXPECT_EQ(http_fetch(server.url("/").c_str(), &data), -1);
    EXPECT_EQ(data, nullptr);
}

// A 308 fails although it names a target, and a header that ends before its blank line is not
// taken as complete. A length that is no number or lies above the cap fails even though only four
// body bytes follow. Redirects may lead only to plain http.
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpFetchFailures,
    ::testing::Values(FailCase{"error_status", "HTTP/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\nno"},
                      FailCase{"status_above_307", "HTTP/1.0 308 Permanent\r\nLocation: http://127.0.0.1:1/\r\n\r\n"},
                      FailCase{"truncated_header", "HTTP/1.0 200 OK\r\nContent-Len"},
                      FailCase{"no_status_line", "hello there\r\n\r\nbody"},
                      FailCase{"status_without_digits", "HTTP/1.0 \r\n\r\n"},
                      FailCase{"unreadable_length", "HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nbody"},
                      FailCase{"length_above_cap", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nbody"},
                      FailCase{"header_over_1024_bytes", "HTTP/1.0 200 OK\r\nX: " + std::string(1100, 'a') + "\r\n\r\nbody"},
                      FailCase{"redirect_to_https", "HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1/x\r\n\r\n"},
                      FailCase{"redirect_to_ftp", "HTTP/1.0 301 Moved\r\nLocation: ftp://127.0.0.1/x\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpFetch, BodyAboveTheCapFailsWithoutGrowingFurther) {
    const std::string chunk(1 << 20, 'z');
    RawServer server([&](int fd, const std::string&) {
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n");
        // The loop ends only after more than the cap has been offered. Once the client has closed,
        // Send returns early on its error, so the remaining rounds cost little.
        for (size_t sent = 0; sent <= kHttpFetchBodyCap; sent += chunk.size()) RawServer::Send(fd, chunk);
    });
    EXPECT_EQ(Fetch(server.url("/")).result, -1);
}

TEST_F(HttpFetch, BodyExactlyAtTheCapIsAccepted) {
    // The cap itself is still allowed; together with the test above this fixes the limit as
    // inclusive.
    const std::string body(kHttpFetchBodyCap, 'k');
    RawServer server([&](int fd, const std::string&) { RawServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n" + body); });
    EXPECT_EQ(Fetch(server.url("/")).result, int(kHttpFetchBodyCap));
}

// An empty Location differs from a missing one: the missing line makes the fetch fail, while here
// the 302 reply's own body is returned.
TEST_F(HttpFetch, EmptyLocationMakesTheRedirectResponseTheResult) {
    RawServer server([](int fd, const std::string&) {
        RawServer::Send(fd, "HTTP/1.0 302 Found\r\nLocation: \r\nContent-Length: 4\r\n\r\nmove");
    });
    EXPECT_EQ(Fetch(server.url("/")).body, "move");
}

TEST_F(HttpFetch, SlowServerHitsTheReadTimeOut) {
    http_fetch_set_read_timeout_ms(200);
    // Declared before the server, so it is destroyed after it and outlives the handler thread that
    // waits on it.
    Gate gate;
    RawServer server([&](int fd, const std::string&) {
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\npart");
        gate.wait();  // goes quiet until the client gave up
    });
    EXPECT_EQ(Fetch(server.url("/")).result, -1);
    // Lets the handler return; without this the server's destructor would wait for its thread for
    // ever.
    gate.open();
}

// A server that drips its body never goes quiet for a read time-out; the fetch's deadline ends it,
// so a download thread cannot be held for ever.
TEST_F(HttpFetch, ADrippingServerHitsTheDeadline) {
    // A byte every 200 ms stays far below the 5000 ms read time-out, so only the 1500 ms deadline
    // can end this fetch. The announced 100000 bytes would take more than five hours.
    http_fetch_set_read_timeout_ms(5000);
    http_fetch_set_deadline_ms(1500);
    std::atomic<bool> stop{false};
    RawServer server([&](int fd, const std::string&) {
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
        while (!stop) {
            RawServer::Send(fd, "x");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    EXPECT_EQ(Fetch(server.url("/")).result, -1);
    // Ends the handler's loop so that the server's destructor can join its thread.
    stop = true;
}

// Covers other schemes, an empty host, port 0, a port above 65535 and a port with a letter in it.
TEST_F(HttpFetch, BadUrlsFailWithoutConnecting) {
    for (const char* url : {"https://127.0.0.1/x", "ftp://127.0.0.1/x", "http://", "http://127.0.0.1:0/",
                            "http://127.0.0.1:99999/", "http://127.0.0.1:8a/"}) {
        char* data = nullptr;
        EXPECT_EQ(http_fetch(url, &data), -1) << url;
    }
}

// The path goes into the request line as it stands, so a line break in it would start a header
// line of its own and a blank would end the path early.
TEST_F(HttpFetch, UrlsWithBlanksOrControlCharactersAreRefusedBeforeConnecting) {
    RawServer server([](int fd, const std::string&) { RawServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\nok"); });
    for (const std::string& tail : {std::string("/a.png\r\nX-Injected: 1"), std::string("/a b.png"), std::string("/a\tb"),
                                    std::string("/a\x7f")}) {
        char* data = nullptr;
        EXPECT_EQ(http_fetch(server.url(tail).c_str(), &data), -1) << tail;
        EXPECT_EQ(data, nullptr);
    }
    EXPECT_EQ(server.connections(), 0);
    // Redirect targets go through the same check.
    RawServer redirect([&](int fd, const std::string&) {
        // The hex escape stops before y, which is no hex digit, so the target holds byte 1
        // followed by y.
        RawServer::Send(fd, "HTTP/1.0 302 Found\r\nLocation: " + server.url("/x\x01y") + "\r\n\r\n");
    });
    char* data = nullptr;
    EXPECT_EQ(http_fetch(redirect.url("/").c_str(), &data), -1);
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpFetch, UnreachablePortFails) {
    // A server is started and destroyed just to learn a port that was free a moment ago and has no
    // listener now.
    int port = 0;
    { RawServer closed([](int, const std::string&) {}); port = closed.port(); }
    char* data = nullptr;
    EXPECT_EQ(http_fetch(("http://127.0.0.1:" + std::to_string(port) + "/").c_str(), &data), -1);
}

}  // namespace
