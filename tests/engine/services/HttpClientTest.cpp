#include "network/HttpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Director.h"
#include "base/Scheduler.h"

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using Clock = std::chrono::steady_clock;

namespace {

// What a completion saw, copied out of the response.
struct Completion {
    std::string tag;
    bool succeed = false;
    long code = 0;
    std::string body;
    std::string error;
    std::thread::id thread;
    Clock::time_point at;
};

// A gate the test opens to let held server handlers answer.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_open; });
    }
    void arrived() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_arrivals;
        m_cv.notify_all();
    }
    bool isOpen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }
    bool waitArrivals(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_arrivals >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    int m_arrivals = 0;
};

// A listening socket that never accepts: the kernel completes connections into its backlog, so a
// client connects, sends its request and never hears back. With `fillBacklog` the backlog is full
// and further connection attempts get no answer at all.
class SilentPeer {
public:
    explicit SilentPeer(bool fillBacklog) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_fd, fillBacklog ? 0 : 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        if (fillBacklog) {
            int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) m_fillers.push_back(filler);
        }
    }
    ~SilentPeer() {
        for (int f : m_fillers) ::close(f);
        if (m_fd >= 0) ::close(m_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

// A local server and a client; the test's thread plays the main thread and pumps its queue.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{}", "application/json");
        });
        server.Get("/held", [this](const httplib::Request& req, httplib::Response& res) {
            gate.arrived();
            gate.wait();
            res.set_content("held " + req.get_param_value("n"), "text/plain");
        });
        server.Get("/size", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'b'), "application/octet-stream");
        });
        // Sends a body in pieces with pauses between them, longer in total than a read time-out.
        server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 5) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                sink.write("x", 1);
                return true;
            });
        });
        // Declares a long body and drips it a byte at a time, never quiet for a read time-out.
        server.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/plain", [this](size_t, size_t, httplib::DataSink& sink) {
                if (gate.isOpen()) return false;  // the test is over
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return sink.write("d", 1);
            });
        });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-Probe") + ":" + req.body, "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        // stop() before the listening loop has started is lost (the loop then never ends), so wait.
        for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        HttpClient::destroyInstance();
        client = HttpClient::getInstance();
        mainThread = std::this_thread::get_id();
    }
    void TearDown() override {
        gate.open();
        HttpClient::destroyInstance();
        pump();  // releases what the client handed back
        server.stop();
        serverThread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Builds a request whose completion is recorded, hands it over and drops the test's reference.
    void request(const std::string& u, const std::string& tag, bool immediate,
                 HttpRequest::Type type = HttpRequest::Type::GET, const std::string& body = "") {
        auto* req = new HttpRequest();
        req->setRequestType(type);
        req->setUrl(u);
        req->setTag(tag);
        if (!body.empty()) req->setRequestData(body.data(), body.size());
        req->setHeaders({"X-Probe: probe-1"});
        req->setDeadline(deadline);
        req->setResponseCallback([this](HttpResponse* r) {
            Completion c;
            c.tag = r->getHttpRequest()->getTag();
            c.succeed = r->isSucceed();
            c.code = r->getResponseCode();
            c.body.assign(r->getResponseData().begin(), r->getResponseData().end());
            c.error = r->getErrorBuffer();
            c.thread = std::this_thread::get_id();
            c.at = Clock::now();
            done.push_back(c);
        });
        if (immediate)
            client->sendImmediate(req);
        else
            client->send(req);
        req->release();
    }

    void pump() { engine::Director::getInstance()->getScheduler()->runFunctionsInMainThread(); }

    // Runs the main-thread queue, a frame at a time, until `count` completions arrived.
    bool pumpUntil(size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto deadline = Clock::now() + limit;
        while (done.size() < count && Clock::now() < deadline) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done.size() >= count;
    }

    std::vector<std::string> tags() const {
        std::vector<std::string> t;
        for (const auto& c : done) t.push_back(c.tag);
        return t;
    }

    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    Gate gate;
    HttpClient* client = nullptr;
    std::thread::id mainThread;
    std::vector<Completion> done;  // main thread only
    int deadline = 0;              // given to the requests request() makes
};

TEST_F(HttpClientTest, StatusBodyAndTagReachTheCallbackOnTheMainThread) {
    request(url("/hello"), "get_game_list", false);
    request(url("/missing"), "login", true);
    request(url("/echo"), "post", false, HttpRequest::Type::POST, "a=1&b=2");
    ASSERT_TRUE(pumpUntil(3));
    std::map<std::string, Completion> byTag;
    for (const auto& c : done) byTag[c.tag] = c;

    struct Expect {
        const char* tag;
        long code;
        const char* body;
    } expected[] = {{"get_game_list", 200, "hello"}, {"login", 404, "{}"}, {"post", 200, "probe-1:a=1&b=2"}};
    for (const auto& e : expected) {
        ASSERT_EQ(byTag.count(e.tag), 1u) << e.tag;
        const Completion& c = byTag[e.tag];
        EXPECT_TRUE(c.succeed) << e.tag << ": " << c.error;  // any HTTP status is a completed transfer
        EXPECT_EQ(c.code, e.code) << e.tag;
        EXPECT_EQ(c.body, e.body) << e.tag;
        EXPECT_EQ(c.thread, mainThread) << e.tag;
    }
}

TEST_F(HttpClientTest, QueueAnswersInOrderAndImmediateRequestsOvertakeIt) {
    request(url("/held?n=1"), "q1", false);  // slow: held by the server until the gate opens
    request(url("/hello"), "q2", false);
    request(url("/size?n=3"), "q3", false);
    ASSERT_TRUE(gate.waitArrivals(1));
    request(url("/hello"), "i1", true);
    request(url("/size?n=10"), "i2", true);
    ASSERT_TRUE(pumpUntil(2));
    std::vector<std::string> first = tags();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"i1", "i2"})) << "the queue must wait behind its slow head";

    gate.open();
    ASSERT_TRUE(pumpUntil(5));
    std::vector<std::string> all = tags();
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end()), (std::vector<std::string>{"q1", "q2", "q3"}));
    EXPECT_EQ(done[2].body, "held 1");
    for (const auto& c : done) EXPECT_TRUE(c.succeed) << c.tag;
}

TEST_F(HttpClientTest, ReadTimeOutFailsAPeerThatNeverAnswers) {
    SilentPeer silent(false);
    ASSERT_GT(silent.port(), 0);
    client->setTimeoutForConnect(5);
    client->setTimeoutForRead(1);
    auto start = Clock::now();
    request(silent.url(), "silent", false);
    // A request keeps the time-outs in force when it was handed over.
    client->setTimeoutForRead(60);
    ASSERT_TRUE(pumpUntil(1, std::chrono::seconds(15)));
    double seconds = std::chrono::duration<double>(done[0].at - start).count();
    EXPECT_FALSE(done[0].succeed);
    EXPECT_EQ(done[0].code, -1);
    EXPECT_TRUE(done[0].body.empty());
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
}

TEST_F(HttpClientTest, ReadTimeOutIsAboutSilenceNotTheWholeTransfer) {
    client->setTimeoutForRead(1);
    request(url("/trickle"), "trickle", false);  // ~2 s in total, never 1 s without data
    ASSERT_TRUE(pumpUntil(1));
    EXPECT_TRUE(done[0].succeed) << done[0].error;
    EXPECT_EQ(done[0].body, "xxxxx");
}

// A peer that drips its reply passes the read time-out for ever; the deadline ends the transfer,
// and the request queued behind it is served after that.
TEST_F(HttpClientTest, ADeadlineEndsADrippingReplyAndFreesTheQueueBehindIt) {
    client->setTimeoutForConnect(5);
    client->setTimeoutForRead(2);
    deadline = 3;
    request(url("/drip"), "drip", false);
    deadline = 0;
    request(url("/hello"), "behind", false);
    ASSERT_TRUE(pumpUntil(2, std::chrono::seconds(60))) << "a dripping reply held the queue";
    EXPECT_EQ(tags(), (std::vector<std::string>{"drip", "behind"}));
    EXPECT_FALSE(done[0].succeed);
    EXPECT_TRUE(done[0].body.empty());
    EXPECT_TRUE(done[1].succeed) << done[1].error;
    EXPECT_EQ(done[1].body, "hello");
}

TEST_F(HttpClientTest, ConnectTimeOutFailsAPeerThatNeverAccepts) {
    SilentPeer full(true);
    ASSERT_GT(full.port(), 0);
    client->setTimeoutForConnect(1);
    client->setTimeoutForRead(30);
    auto start = Clock::now();
    request(full.url(), "connect", true);
    ASSERT_TRUE(pumpUntil(1, std::chrono::seconds(15)));
    double seconds = std::chrono::duration<double>(done[0].at - start).count();
    EXPECT_FALSE(done[0].succeed);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
}

TEST_F(HttpClientTest, BodyOverTheCapFails) {
    const size_t cap = HttpClient::kMaxResponseSize;
    request(url("/size?n=" + std::to_string(cap)), "at-cap", false);
    request(url("/size?n=" + std::to_string(cap + 1)), "over-cap", false);
    ASSERT_TRUE(pumpUntil(2, std::chrono::seconds(30)));
    EXPECT_TRUE(done[0].succeed);
    EXPECT_EQ(done[0].body.size(), cap);
    EXPECT_FALSE(done[1].succeed);
    EXPECT_TRUE(done[1].body.empty());
    EXPECT_NE(done[1].error.find("bytes"), std::string::npos) << done[1].error;
}

TEST_F(HttpClientTest, OnlyHttpUrlsAreFetched) {
    request("file:///etc/hostname", "file", false);
    ASSERT_TRUE(pumpUntil(1));
    EXPECT_FALSE(done[0].succeed);
    EXPECT_TRUE(done[0].body.empty());
}

// Counts the requests still alive, to show that the client releases every one it took.
struct CountedRequest : HttpRequest {
    static int alive;
    CountedRequest() { ++alive; }
    ~CountedRequest() override { --alive; }
};
int CountedRequest::alive = 0;

TEST_F(HttpClientTest, DestroyStopsPromptlyDropsCompletionsAndReleasesRequests) {
    client->setTimeoutForRead(60);
    bool called = false;
    auto make = [&](bool immediate) {
        auto* req = new CountedRequest();
        req->setUrl(url("/held"));
        req->setResponseCallback([&called](HttpResponse*) { called = true; });
        immediate ? client->sendImmediate(req) : client->send(req);
        req->release();
    };
    make(false);  // running on the worker
    make(false);  // still queued
    make(true);   // on a thread of its own
    EXPECT_EQ(CountedRequest::alive, 3);
    ASSERT_TRUE(gate.waitArrivals(2));  // the worker's and the immediate transfer are in the server

    auto start = Clock::now();
    HttpClient::destroyInstance();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 4.0);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (CountedRequest::alive > 0 && Clock::now() < deadline) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(CountedRequest::alive, 0);
    EXPECT_FALSE(called);
    client = HttpClient::getInstance();  // a new client works
    request(url("/hello"), "again", false);
    ASSERT_TRUE(pumpUntil(1));
    EXPECT_EQ(done[0].body, "hello");
}

}  // namespace
