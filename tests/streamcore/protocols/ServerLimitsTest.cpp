// Both server halves against floods of peers that never finish their handshake or announce huge
// frames, and the accept loop they share at the descriptor limit: real clients stay served, memory
// stays bounded, and an accepted session is never the one that pays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "AlsConnect.h"
#include "GsTestPeers.h"
#include "als/AlsCodec.h"
#include "gs/GsCodec.h"
#include "net/IoThread.h"
#include "net/Listener.h"
#include "server/AlsServer.h"

namespace {

using namespace prototest;

struct Bounds {
    size_t maxSessions;
    size_t maxPending;
    int handshakeTimeoutMs;
    int idleTimeoutMs;
};

// A server half's options (both have these four) with the bounds.
template <typename Options>
Options Bounded(const Bounds& b) {
    Options o;
    o.maxSessions = b.maxSessions;
    o.maxPending = b.maxPending;
    o.handshakeTimeoutMs = b.handshakeTimeoutMs;
    o.idleTimeoutMs = b.idleTimeoutMs;
    return o;
}

// Accepts a hello whose token starts with "good"; every request succeeds.
class AlsAcceptor : public I_AlsServerHandler {
public:
    int OnHello(const AlsClientInfo& who, std::string* text) override {
        if (who.loginToken.rfind("good", 0) == 0) return 0;
        *text = "bad token";
        return 1;
    }
    als_result_t OnSwitchArena(AlsSessionId, int32_t) override { return {0, ""}; }
    void OnJoinQueue(AlsSessionId) override {}
    void OnLeaveQueue(AlsSessionId) override {}
    void OnQuitArena(AlsSessionId) override {}
    void OnSupport(AlsSessionId, int32_t) override {}
    void OnComment(AlsSessionId, int32_t, int32_t, const std::string&) override {}
    void OnSessionClosed(AlsSessionId) override {}
};

class NullAlsNotify : public I_AlsNotify {
public:
    void OnPostMessage(MSG_DATA_TYPE, const void*) override {}
    void OnSendMessage(MSG_DATA_TYPE, const void*) override {}
};

// One server half as these tests drive it.
class Target {
public:
    virtual ~Target() = default;
    virtual bool Start(const Bounds& b) = 0;
    virtual uint16_t Port() = 0;
    virtual size_t Accepted() = 0;
    // A frame the server accepts as a complete hello.
    virtual std::vector<uint8_t> GoodHello() = 0;
    // A request type valid once the session is open, and the payload limit after the hello.
    virtual uint16_t RequestType() = 0;
    virtual uint32_t MaxPayload() = 0;
    virtual uint32_t HelloCap() = 0;
    virtual int32_t FullRefusal() = 0;  // how a hello is refused when accepted sessions are full
    // A real client of this protocol: starts a session with the server.
    virtual bool ClientStart(size_t index) = 0;
    // The started client's session works: a request is answered.
    virtual bool ClientServed(size_t index) = 0;
    virtual void ClientStop(size_t index) = 0;
};

class AlsTarget : public Target {
public:
    bool Start(const Bounds& b) override { return server.Start(Bounded<AlsServer::Options>(b), &handler); }
    uint16_t Port() override { return server.Port(); }
    size_t Accepted() override { return server.Sessions().size(); }
    std::vector<uint8_t> GoodHello() override {
        als::Hello h;
        h.loginToken = "good-raw";
        return als::EncodeHello(h);
    }
    uint16_t RequestType() override { return als::kComment; }
    uint32_t MaxPayload() override { return als::kMaxPayload; }
    uint32_t HelloCap() override { return als::kMaxHelloPayload; }
    int32_t FullRefusal() override { return als::kHelloRefused; }
    bool ClientStart(size_t i) override {
        AlsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = server.Port();
        d.userId = int32_t(i + 1);
        d.loginToken = "good-" + std::to_string(i);
        return Client(i).Start(d, &notify, 3000) == 0;
    }
    bool ClientServed(size_t i) override { return Client(i).SwitchArena(3) == 0; }
    void ClientStop(size_t i) override { Client(i).Stop(false, 1000); }

private:
    AlsConnect& Client(size_t i) {
        while (clients.size() <= i) clients.push_back(std::make_unique<AlsConnect>());
        return *clients[i];
    }
    AlsAcceptor handler;
    NullAlsNotify notify;
    AlsServer server;  // after the handler: stopped before it goes
    std::vector<std::unique_ptr<AlsConnect>> clients;
};

class GsTarget : public Target {
public:
    ~GsTarget() override {
        for (auto& c : clients) c.conn->Stop(false, 1000);
        server.Stop();
    }
    bool Start(const Bounds& b) override { return server.Start(Bounded<GsServer::Options>(b), &handler); }
    uint16_t Port() override { return server.Port(); }
    size_t Accepted() override { return server.Sessions().size(); }
    std::vector<uint8_t> GoodHello() override {
        gs::Hello h;
        h.loginToken = "good-token";
        h.battleId = 900;
        return gs::EncodeHello(h);
    }
    uint16_t RequestType() override { return gs::kText; }
    uint32_t MaxPayload() override { return gs::kMaxPayload; }
    uint32_t HelloCap() override { return gs::kMaxHelloPayload; }
    int32_t FullRefusal() override { return gs::kRefused; }
    bool ClientStart(size_t i) override {
        GsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = server.Port();
        d.battleId = 900;
        d.userId = int32_t(i + 1);
        d.loginToken = "good-token";
        Slot& s = Client(i);
        return s.conn->Start(d, s.notify.get(), 3000) != 0;
    }
    // A session is served while the server knows it and it has not been told the link is lost.
    bool ClientServed(size_t i) override {
        Slot& s = Client(i);
        if (s.notify->WaitType(2, nullptr, 0)) return false;
        const size_t before = [&] {
            std::lock_guard<std::mutex> lock(handler.w.mutex());
            return handler.inputs.size();
        }();
        if (s.conn->SendKeyEvent(dev_kb::key_value(65), dev_kb::KEY_DOWN) != 0) return false;
        return handler.w.WaitFor([&] { return handler.inputs.size() > before; });
    }
    void ClientStop(size_t i) override { Client(i).conn->Stop(false, 1000); }

private:
    struct Slot {
        std::unique_ptr<GsConnect> conn = std::make_unique<GsConnect>();
        std::unique_ptr<RecordingGsNotify> notify = std::make_unique<RecordingGsNotify>();
    };
    Slot& Client(size_t i) {
        while (clients.size() <= i) clients.emplace_back();
        return clients[i];
    }
    GsHandler handler;
    GsServer server;
    std::vector<Slot> clients;
};

std::unique_ptr<Target> MakeTarget(bool gs) {
    if (gs) return std::make_unique<GsTarget>();
    return std::make_unique<AlsTarget>();
}

// Raw peers, each a connected socket of the test's own.
class Flood {
public:
    bool Connect(uint16_t port, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            peers_.push_back(std::make_unique<RawPeer>());
            if (!peers_.back()->Connect(port)) return false;
        }
        return true;
    }
    bool WriteEach(const std::vector<uint8_t>& bytes) {
        for (auto& p : peers_)
            if (!p->Write(bytes)) return false;
        return true;
    }
    // How many the server has closed by now (end of stream or reset; what it sent before is read
    // and dropped; never blocks).
    size_t Closed() {
        closed_.resize(peers_.size(), false);
        size_t n = 0;
        for (size_t i = 0; i < peers_.size(); ++i) {
            for (uint8_t b[256]; !closed_[i];) {
                const ssize_t r = ::recv(peers_[i]->socket().native_handle(), b, sizeof b, MSG_DONTWAIT);
                if (r > 0) continue;
                if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                closed_[i] = true;
            }
            if (closed_[i]) ++n;
        }
        return n;
    }
    size_t size() const { return peers_.size(); }

private:
    std::vector<std::unique_ptr<RawPeer>> peers_;
    std::vector<bool> closed_;
};

// The frame type and payload of the next frame from a raw peer; false when it closed first.
bool ReadFrame(RawPeer& peer, uint16_t* type, std::vector<uint8_t>* payload) {
    auto& sock = peer.socket();
    sock.non_blocking(false);
    uint8_t h[6];
    asio::error_code ec;
    asio::read(sock, asio::buffer(h), ec);
    if (ec) return false;
    const uint32_t len = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
    if (len > 4096) return false;
    *type = uint16_t((h[4] << 8) | h[5]);
    payload->resize(len);
    asio::read(sock, asio::buffer(*payload), ec);
    return !ec;
}

// The result field of a HELLO_ACK: after the u16 version in both protocols.
int32_t AckResult(const std::vector<uint8_t>& p) {
    return p.size() < 6 ? -1 : int32_t((uint32_t(p[2]) << 24) | (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 8) | p[5]);
}

// The process's peak resident size in KiB, reset to the current size first when the kernel allows.
long PeakRssKb(bool reset) {
    if (reset) {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

class ServerLimits : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Each flood peer costs the test process a few descriptors: allow what the system allows.
        rlimit r{};
        if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < 8192 && r.rlim_cur < r.rlim_max) {
            r.rlim_cur = std::min<rlim_t>(8192, r.rlim_max);
            setrlimit(RLIMIT_NOFILE, &r);
        }
        target = MakeTarget(GetParam());
    }
    std::unique_ptr<Target> target;
};

// Idle connections take no accepted session's place: a flood of them, far above both bounds, is
// held to the pending bound (the oldest go first), a real client gets in during it, one already in
// stays, and the rest of the flood ends at the handshake deadline.
TEST_P(ServerLimits, GoodClientIsServedDuringAnIdleFlood) {
    const Bounds b{8, 16, 1000, 15000};
    ASSERT_TRUE(target->Start(b));
    ASSERT_TRUE(target->ClientStart(0)) << "a client already in before the flood";

    Flood flood;
    ASSERT_TRUE(flood.Connect(target->Port(), 200));
    ASSERT_TRUE(PollUntil([&] { return flood.Closed() >= flood.size() - b.maxPending; }, 10000))
        << flood.Closed() << " of " << flood.size() << " closed: the flood is not held to its bound";

    EXPECT_TRUE(target->ClientStart(1)) << "a real client is refused during the flood";
    EXPECT_TRUE(target->ClientServed(1));
    EXPECT_TRUE(target->ClientServed(0)) << "the session from before the flood was dropped";
    EXPECT_EQ(target->Accepted(), 2u);

    EXPECT_TRUE(PollUntil([&] { return flood.Closed() == flood.size(); }, 10000))
        << flood.Closed() << " of " << flood.size() << " closed: idle peers outlive the handshake deadline";
    EXPECT_TRUE(target->ClientServed(0)) << "accepted sessions have no handshake deadline";
}

// The accepted sessions' own bound: one more connection is closed at once, and a peer that was
// still in its handshake when the last place was taken is refused with an answer.
TEST_P(ServerLimits, AcceptedSessionsBeyondTheirBoundAreRefused) {
    ASSERT_TRUE(target->Start({2, 4, 5000, 15000}));
    RawPeer early;
    ASSERT_TRUE(early.Connect(target->Port()));  // in its handshake while the places fill
    ASSERT_TRUE(target->ClientStart(0));
    ASSERT_TRUE(target->ClientStart(1));
    RawPeer late;
    ASSERT_TRUE(late.Connect(target->Port()));
    EXPECT_TRUE(late.WaitClosed(3000)) << "a connection beyond the accepted sessions is closed at once";

    ASSERT_TRUE(early.Write(target->GoodHello()));
    uint16_t type = 0;
    std::vector<uint8_t> ack;
    ASSERT_TRUE(ReadFrame(early, &type, &ack)) << "the refusal is answered before the close";
    EXPECT_EQ(type, 0x8001);
    EXPECT_EQ(AckResult(ack), target->FullRefusal());
    EXPECT_TRUE(early.WaitClosed(3000));
    EXPECT_TRUE(target->ClientServed(0));
    EXPECT_TRUE(target->ClientServed(1));
}

// Before the hello a peer may announce no more than a hello can need; the largest valid hello is
// still read and answered.
TEST_P(ServerLimits, BeforeTheHelloOnlyAHellosSizeMayBeAnnounced) {
    ASSERT_TRUE(target->Start({8, 16, 5000, 15000}));
    RawPeer tooBig;
    ASSERT_TRUE(tooBig.Connect(target->Port()));
    ASSERT_TRUE(tooBig.Write(RawFrame(0x0001, {}, target->HelloCap() + 1)));
    EXPECT_TRUE(tooBig.WaitClosed(3000)) << "a header above a hello's size is closed before its payload";

    // The largest hello this version can send, padded to the cap with ignored trailing bytes.
    std::vector<uint8_t> hello = target->GoodHello();
    hello.resize(6 + target->HelloCap(), 0);
    const uint32_t len = target->HelloCap();
    hello[0] = uint8_t(len >> 24);
    hello[1] = uint8_t(len >> 16);
    hello[2] = uint8_t(len >> 8);
    hello[3] = uint8_t(len);
    RawPeer full;
    ASSERT_TRUE(full.Connect(target->Port()));
    ASSERT_TRUE(full.Write(hello));
    uint16_t type = 0;
    std::vector<uint8_t> ack;
    ASSERT_TRUE(ReadFrame(full, &type, &ack));
    EXPECT_EQ(type, 0x8001);
    EXPECT_EQ(AckResult(ack), 0);
}

// A flood of frame headers that announce the largest payload and never send it, before and after
// the hello: what the server holds grows with what arrived, not with what was announced.
TEST_P(ServerLimits, HeaderFloodKeepsMemoryBounded) {
    // Small enough for the main branch's reserve-everything to show (tens of MiB at least), and
    // within the default bounds of each server.
    const size_t peers = GetParam() ? 40 : 200;
    struct Case {
        const char* name;
        bool afterHello;
    };
    for (const Case& c : {Case{"before the hello", false}, Case{"after the hello", true}}) {
        SCOPED_TRACE(c.name);
        target = MakeTarget(GetParam());
        // The idle and handshake time-outs end every flood peer: the end of the flood. The idle
        // one leaves a game client's 1 s pings room on a loaded machine.
        ASSERT_TRUE(target->Start({256, 256, 3000, 3000}));
        const long before = PeakRssKb(true);
        ASSERT_GT(before, 0);
        std::vector<uint8_t> bytes;
        if (c.afterHello) bytes = target->GoodHello();
        const uint16_t type = c.afterHello ? target->RequestType() : uint16_t(0x0001);
        const auto header = RawFrame(type, {0x00}, target->MaxPayload());  // one byte of it
        bytes.insert(bytes.end(), header.begin(), header.end());
        Flood flood;
        ASSERT_TRUE(flood.Connect(target->Port(), peers));
        ASSERT_TRUE(flood.WriteEach(bytes));

        ASSERT_TRUE(target->ClientStart(0)) << "a real client is refused during the header flood";
        EXPECT_TRUE(target->ClientServed(0));
        ASSERT_TRUE(PollUntil([&] { return flood.Closed() == flood.size(); }, 20000))
            << flood.Closed() << " of " << flood.size() << " closed";
        const long grown = PeakRssKb(false) - before;
        EXPECT_LT(grown, 24 * 1024) << "KiB at the peak for " << peers << " peers";
        target->ClientStop(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerLimits, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Gs" : "Als"; });

// The shared accept loop at the descriptor limit: it waits between attempts instead of spinning,
// and takes the waiting connection once descriptors are free again.
TEST(AcceptLoop, BacksOffAtTheDescriptorLimitAndRecovers) {
    Ostrel::net::IoThread io;
    asio::ip::tcp::acceptor acceptor(io.io());
    asio::steady_timer backoff(io.io());
    asio::error_code ec;
    Ostrel::net::OpenListener(acceptor, {asio::ip::make_address("127.0.0.1"), 0}, ec);
    ASSERT_FALSE(ec) << ec.message();
    const uint16_t port = acceptor.local_endpoint().port();
    Ostrel::net::AcceptCounters counters;
    std::vector<std::shared_ptr<Ostrel::net::FramedConnection>> sessions;  // io thread
    Waiter served;
    Ostrel::net::AcceptFramed(
        acceptor, backoff, Ostrel::net::FrameLimits{}, [] { return true; },
        [&](std::shared_ptr<Ostrel::net::FramedConnection> c) {
            sessions.push_back(c);
            std::weak_ptr<Ostrel::net::FramedConnection> weak = c;
            c->Start(
                [weak](uint16_t type, const uint8_t* p, size_t n) {
                    auto self = weak.lock();
                    return self && self->Send(RawFrame(type, std::vector<uint8_t>(p, p + n), uint32_t(n)));
                },
                [](Ostrel::net::CloseReason) {});
        },
        &counters);
    io.Start();

    // The client's socket exists before the process runs out of descriptors.
    RawPeer client;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    client.socket().assign(asio::ip::tcp::v4(), fd);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) fillers.push_back(devnull);
    while (!fillers.empty() && fillers.size() < 4096) {
        const int f = ::dup(devnull);
        if (f < 0) break;
        fillers.push_back(f);
    }
    ASSERT_FALSE(fillers.empty());
    ASSERT_LT(::dup(devnull), 0) << "the process is at its descriptor limit";

    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Connect(port));  // queued by the kernel; the accept fails for want of a descriptor
    ASSERT_TRUE(PollUntil([&] { return counters.failed.load() >= 3; }, 10000));
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t failures = counters.failed.load();
    // Attempts come a back-off apart, so their count since t0 is bounded by the time passed; a loop
    // that asks again at once makes thousands in that time.
    EXPECT_GE(elapsedMs, 2 * Ostrel::net::kAcceptBackoffMs);
    EXPECT_LE(failures, uint64_t(elapsedMs / Ostrel::net::kAcceptBackoffMs + 2)) << "in " << elapsedMs << " ms";
    EXPECT_EQ(counters.accepted.load(), 0u);

    for (int f : fillers) ::close(f);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_TRUE(PollUntil([&] { return counters.accepted.load() == 1; }, 10000)) << "accepting again";
    ASSERT_TRUE(client.Write(RawFrame(0x0042, {1, 2, 3}, 3)));
    uint16_t type = 0;
    std::vector<uint8_t> echo;
    ASSERT_TRUE(ReadFrame(client, &type, &echo)) << "the session is served";
    EXPECT_EQ(type, 0x0042);
    EXPECT_EQ(echo, (std::vector<uint8_t>{1, 2, 3}));
    io.Stop();
}

}  // namespace
