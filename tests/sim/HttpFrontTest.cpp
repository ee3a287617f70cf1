// The simulator's HTTP front against slow, idle, pipelining and malformed peers: real users are
// answered while many slow peers stay connected; a request must arrive whole within its deadline;
// at the connection bound the longest waiter gives way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HttpMessage.h"
#include "SimFixture.h"

namespace {

// Raw loopback sockets drive the simulator's web port here, so a test can leave a request
// unfinished, join several in one send or break their syntax. Each socket test opens a connection,
// feeds it bytes, then either peeks at whether it is still open or reads until the server closes
// it. The fixtures differ only in the limits they set: far deadlines, a short request deadline, or
// a small connection bound, so each test meets one limit at a time. Ordinary requests through the
// fixture check that other clients are still served. The last test calls the request parser
// directly, without a socket.
int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL turns a write to a closed connection into a false result; without it SIGPIPE would
// end the test program. A partial send counts as failure too.
bool sendText(int fd, const std::string& s) { return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); }

// Open: nothing to read yet. Closed: the peer's end (or a reset) is there.
bool stillOpen(int fd) {
    char c;
    // MSG_PEEK leaves the byte in place for a later read. An unread answer makes recv return 1, so
    // such a connection counts as not open: callers must take expected answers off the socket
    // first.
    ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Everything until the server closes (or 20 s pass without a byte).
std::string readToEnd(int fd) {
    std::string got;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 20 s limit starts anew with each wait. On a timeout the text so far is returned,
        // just as after a close, so callers judge by the content.
        if (poll(&p, 1, 20000) != 1) break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

// Ends after a complete header line but without the blank line that closes the head, so a test can
// go on with more headers or finish the request.
const char* const kPartialRequest = "GET /api?m=Anony&a=client_ver&ver=1 HTTP/1.1\r\nHost: x\r\n";

// Deadlines far away: only the server's way of holding connections decides.
class HttpFrontPatient : public simtest::SimFixture {
    void adjust(sim::Options& o) override { o.webRequestDeadlineMs = o.webIdleMs = 600000; }
};

TEST_F(HttpFrontPatient, RealUsersAreAnsweredWhileManySlowPeersHoldUnfinishedRequests) {
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        int fd = connectTo(sim_->endpoints().web);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendText(fd, kPartialRequest));
        slow.push_back(fd);
    }
    for (int round = 0; round < 3; ++round) {
        simtest::ApiReply r = get("m=Anony&a=client_ver&ver=1");
        EXPECT_EQ(r.ret(), 0) << "round " << round;
        EXPECT_FALSE(login("slow-peers-" + std::to_string(round)).empty()) << "round " << round;
    }
    // Answered while every slow peer is still connected: none of them was shed to make room.
    int open = 0;
    // A peer that had been sent an early answer would also fail this check, since unread bytes
    // count as not open.
    for (int fd : slow) open += stillOpen(fd) ? 1 : 0;
    EXPECT_EQ(open, 64);
    // Each of them is still served once its request is whole.
    for (int fd : slow) ASSERT_TRUE(sendText(fd, "Connection: close\r\n\r\n"));
    for (int fd : slow) {
        std::string answer = readToEnd(fd);
        EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos);
        EXPECT_NE(answer.find("\"ret\":0"), std::string::npos);
        close(fd);
    }
}

TEST_F(HttpFrontPatient, PipelinedRequestsAreAnsweredInOrderAndHttp10Closes) {
    int fd = connectTo(sim_->endpoints().web);
    ASSERT_GE(fd, 0);
    // All five requests go out in one send. The server must take exactly the 5 body bytes of the
    // POST, or "hello" would be read as the start of the next request.
    ASSERT_TRUE(sendText(fd, "GET /pic/avatar/1.png HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"
                             "POST /collect HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
                             "GET /api?m=Anony&a=client_ver&ver=1 HTTP/1.0\r\n\r\n"
                             "GET /pic/avatar/2.png HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string all = readToEnd(fd);  // ends: the HTTP/1.0 request closes the connection
    close(fd);
    std::vector<std::string> answers;
    // Cuts the stream at each status line; searching from p + 1 steps past the current one. This
    // works as long as no body contains "HTTP/1.1 ".
    for (size_t p = all.find("HTTP/1.1 "); p != std::string::npos;) {
        size_t next = all.find("HTTP/1.1 ", p + 1);
        answers.push_back(all.substr(p, next == std::string::npos ? std::string::npos : next - p));
        p = next;
    }
    ASSERT_EQ(answers.size(), 4u) << "nothing after the HTTP/1.0 request";
    const char* expected[][2] = {{"HTTP/1.1 200", "image/png"}, {"HTTP/1.1 404", "text/plain"},
                                 {"HTTP/1.1 200", "text/plain"}, {"HTTP/1.1 200", "\"ret\":0"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(answers[i].rfind(expected[i][0], 0), 0u) << i;
        EXPECT_NE(answers[i].find(expected[i][1]), std::string::npos) << i;
    }
    EXPECT_NE(answers[3].find("Connection: close"), std::string::npos);
    EXPECT_EQ(world().collectCount(), 1);
}

TEST_F(HttpFrontPatient, MalformedOrOversizedRequestsGetTheirStatusAndTheConnectionEnds) {
    // The 413 case sends only the head: the announced length alone must bring the refusal. The 405
    // case is well-formed HTTP, so it asks for the close that readToEnd waits for.
    struct Case {
        std::string name, bytes, status;
    } cases[] = {
        {"not http", "HELLO THERE\r\n\r\n", "400"},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", "400"},
        {"header without colon", "GET / HTTP/1.1\r\nnocolon\r\n\r\n", "400"},
        {"length not a number", "POST /collect HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello", "400"},
        {"body too large", "POST /collect HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n", "413"},
        {"chunked body", "POST /collect HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "501"},
        {"head too large", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", "431"},
        {"wrong method", "POST /control/state HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", "405"},
    };
    for (const Case& c : cases) {
        int fd = connectTo(sim_->endpoints().web);
        ASSERT_GE(fd, 0);
        // The result is left unchecked because the server may refuse and close before it has taken
        // all the bytes; the answer decides the case.
        sendText(fd, c.bytes);
        std::string answer = readToEnd(fd);
        close(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + c.status, 0), 0u) << c.name << ": " << answer.substr(0, 40);
    }
    EXPECT_EQ(get("m=Anony&a=client_ver&ver=1").ret(), 0);
}

class HttpFrontStrict : public simtest::SimFixture {
    void adjust(sim::Options& o) override {
        o.webRequestDeadlineMs = 300;
        // The idle limit stays far off, so a cut can only come from the request deadline.
        o.webIdleMs = 600000;
    }
};

// The deadline holds for the whole request, however often the peer sends a little.
TEST_F(HttpFrontStrict, ARequestTrickledLineByLineIsCutAtItsDeadline) {
    struct Case {
        std::string name, start, drip;
    } cases[] = {
        {"header lines", kPartialRequest, "X-Drip: a\r\n"},
        {"body bytes", "POST /collect HTTP/1.1\r\nContent-Length: 60000\r\n\r\n", "b"},
    };
    for (const Case& c : cases) {
        int fd = connectTo(sim_->endpoints().web);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendText(fd, c.start));
        int drips = 0;
        // With 20 ms between drips, the 300 ms deadline falls after about 15 of them. The cap of
        // 2000 ends the loop if no cut comes, and is far too few bytes to complete the 60000-byte
        // body.
        while (drips < 2000 && stillOpen(fd) && sendText(fd, c.drip)) {
            ++drips;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(stillOpen(fd)) << c.name << ": still open after " << drips << " drips";
        close(fd);
    }
    EXPECT_EQ(get("m=Anony&a=client_ver&ver=1").ret(), 0);
}

class HttpFrontBounded : public simtest::SimFixture {
    void adjust(sim::Options& o) override {
        o.webRequestDeadlineMs = o.webIdleMs = 600000;
        o.webMaxConnections = 16;
    }
};

TEST_F(HttpFrontBounded, AtTheBoundTheLongestWaiterGivesWayToANewcomer) {
    std::vector<int> idle;
    // Fills the bound of 16 exactly, so the next connection needs a place.
    for (int i = 0; i < 16; ++i) {
        int fd = connectTo(sim_->endpoints().web);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    // One request on each keeps them in order of arrival at the server.
    for (int fd : idle) {
        ASSERT_TRUE(sendText(fd, "GET /control/fast_start HTTP/1.1\r\nHost: x\r\n\r\n"));
        char buf[2048];
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 20000), 1);
        // The answer must be read here, or the later stillOpen checks would take its bytes for a
        // close.
        ASSERT_GT(recv(fd, buf, sizeof buf, 0), 0);
    }
    EXPECT_EQ(get("m=Anony&a=client_ver&ver=1").ret(), 0);
    pollfd p{idle[0], POLLIN, 0};
    // The server's close arrives in its own time; poll waits for it, as end of stream makes the
    // socket readable.
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    EXPECT_FALSE(stillOpen(idle[0])) << "the first to arrive made room";
    // Just one connection may be given up for one newcomer.
    for (size_t i = 1; i < idle.size(); ++i) EXPECT_TRUE(stillOpen(idle[i])) << i;
    for (int fd : idle) close(fd);
}

TEST(HttpMessage, QueriesAndFormsAreDecoded) {
    // Both %20 and + become a space, while broken escapes such as %zz stay as written. A key with
    // an empty value still counts as present, which is why has_param is checked apart from the
    // value.
    struct Case {
        std::string raw, key, value;
    } cases[] = {
        {"GET /api?nick_name=a%20b+c&x=1 HTTP/1.1\r\n\r\n", "nick_name", "a b c"},
        {"GET /api?k=%E4%BD%A0 HTTP/1.1\r\n\r\n", "k", "\xE4\xBD\xA0"},
        {"GET /api?k=bad%zz%4 HTTP/1.1\r\n\r\n", "k", "bad%zz%4"},
        {"GET /api?flag&k= HTTP/1.1\r\n\r\n", "k", ""},
        {"POST /rtmp/on_play HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 19\r\n\r\n"
         "app=live&name=arena",
         "name", "arena"},
    };
    for (const Case& c : cases) {
        sim::HttpRequest req;
        size_t used = 0;
        ASSERT_EQ(sim::ParseRequest(c.raw, sim::HttpLimits(), &req, &used), sim::ParseResult::Complete) << c.raw;
        // The whole text must be consumed, including the 19 bytes of the form body.
        EXPECT_EQ(used, c.raw.size());
        EXPECT_TRUE(req.has_param(c.key)) << c.raw;
        EXPECT_EQ(req.get_param_value(c.key), c.value) << c.raw;
    }
    sim::HttpRequest req;
    size_t used = 0;
    // First the blank line after the head is missing, then 2 of the 4 announced body bytes: both
    // mean waiting for more, not an error.
    EXPECT_EQ(sim::ParseRequest("GET /a HTTP/1.1\r\nHost: x\r\n", sim::HttpLimits(), &req, &used), sim::ParseResult::Incomplete);
    EXPECT_EQ(sim::ParseRequest("POST /a HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", sim::HttpLimits(), &req, &used),
              sim::ParseResult::Incomplete);
}

}  // namespace
