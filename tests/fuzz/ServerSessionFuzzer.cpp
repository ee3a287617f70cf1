// libFuzzer target: the servers' session handling through real sessions. The input is what one
// client sends to the live server (AlsServer) or a game server (GsServer), each running as the
// simulator runs them (default options, a handler that answers as the simulator's does: it checks
// the login token, pushes notifications, sends media on a ready session), or to the simulator's
// own live server (its World, LiveHub and LiveServer): handshakes, messages, garbage, frames cut
// off, datagrams, and the end of the connection (closed, half-closed, reset, or a goodbye).
//
// Input: u8 setup (bits 0-1: 0 live server, 1 or 3 game server, 2 the simulator's live server;
// bits 2-3: how the client ends), then operations (one byte each, then its fields; see
// Client::Run). With the simulator's handler the calls it hears are its own business: the
// checks below hold but for the handler's calls and the switch codes.
//
// The client's bytes are cut into frames as the server cuts them (its limits before and after the
// handshake) and walked through the codec as a model of what the server must do. Checked:
// - the handler hears exactly the calls the model expects, in order (only a prefix when the client
//   reset the connection itself);
// - the server answers: the handshake's acknowledgement with the model's result, a PONG for each
//   PING with its value and a SWITCH_ARENA_ACK for each switch with its id and code, in order; at
//   a barrier (a PING on an open session) every answer due must have come; everything the server
//   sends is well-formed;
// - the server closes when the model says it must (malformed or oversized frame, refused or
//   unsupported handshake, goodbye, end of stream), and only then;
// - it frees everything: the session's close reaches the handler, no session is left in its
//   list, no descriptor is left open.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Check.h"
#include "als/AlsCodec.h"
#include "gs/GsCodec.h"
#include "net/ByteIo.h"
#include "net/Frame.h"
#include "server/AlsServer.h"
#include "server/GsServer.h"

#include "LiveHub.h"
#include "LiveServer.h"
#include "World.h"

namespace {

using namespace Ostrel;
using namespace Ostrel::server;
using fuzz::Check;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(8);
constexpr size_t kMaxOps = 256;
constexpr int32_t kBattle = 7;

std::string TokenFor(int32_t user, const std::string& device) {
    return "t" + std::to_string(user) + "-" + device;
}

// ---- handlers, as the simulator's answer ----

class Calls {
public:
    void Add(std::string call) {
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<std::string> out;
        out.swap(calls_);
        return out;
    }
    std::vector<std::string> Copy() {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_;
    }

private:
    std::mutex mu_;
    std::vector<std::string> calls_;  // mu_
};

class LiveHandler : public I_AlsServerHandler {
public:
    AlsServer server;
    Calls calls;

    int OnHello(const AlsClientInfo& who, std::string* refusalText) override {
        const bool ok = !who.deviceId.empty() && who.loginToken == TokenFor(who.userId, who.deviceId);
        calls.Add("hello " + std::to_string(who.userId) + (ok ? " ok" : " refused"));
        if (!ok) *refusalText = "unknown login";
        return ok ? 0 : 1;
    }
    als_result_t OnSwitchArena(AlsSessionId s, int32_t arena) override {
        calls.Add("switch " + std::to_string(arena));
        als_result_t r;
        if (arena >= 1 && arena <= 3) {
            server.Push(s, AlsNotification::Result(1, 0, R"({"arena":{"arena":{"status":1},"queue":[]}})"));
        } else {
            r.code = 4;
            r.text = "no such arena";
        }
        return r;
    }
    void OnJoinQueue(AlsSessionId s) override {
        calls.Add("join");
        server.Push(s, AlsNotification::Empty(3));
    }
    void OnLeaveQueue(AlsSessionId s) override {
        calls.Add("leave");
        server.Push(s, AlsNotification::Empty(5));
    }
    void OnQuitArena(AlsSessionId) override { calls.Add("quit"); }
    void OnSupport(AlsSessionId s, int32_t player) override {
        calls.Add("support " + std::to_string(player));
        server.Push(s, AlsNotification::Result(7, 0, ""));
        server.Broadcast(AlsNotification::SupportUpdate(player, "fan", 1));
    }
    void OnComment(AlsSessionId, int32_t value, int32_t type, const std::string& text) override {
        calls.Add("comment " + std::to_string(value) + " " + std::to_string(type) + " " + text);
        als_comment_t c;
        c.kind = type;
        c.value = value;
        c.colour = 0xffffff;
        c.text = text.substr(0, 1024);
        server.Broadcast(AlsNotification::Comments({c}));
    }
    void OnSessionClosed(AlsSessionId) override { calls.Add("closed"); }
};

class GameHandler : public I_GsServerHandler {
public:
    GsServer server;
    Calls calls;
    std::mutex mu;
    std::vector<GsInputEvent> udpPads;  // mu: pad states the client sent as datagrams

    int32_t OnAuthorize(const GsFighterInfo& who) override {
        int32_t r = 0;
        if (who.battleId != kBattle) r = 1;
        else if (who.deviceId.empty() || who.loginToken != TokenFor(who.userId, who.deviceId)) r = 3;
        calls.Add("authorize " + std::to_string(who.userId) + " " + std::to_string(r));
        return r;
    }
    void OnSessionReady(GsSessionId s) override {
        calls.Add("ready");
        // As a room does once a fighter is attached: a key frame, sound and the countdown.
        static const uint8_t unit[64] = {0, 0, 0, 1, 0x65};
        server.SendVideo(s, unit, sizeof unit, true, GsServer::CaptureClockUs());
        server.SendAudio(s, unit, 16, GsServer::CaptureClockUs());
        server.SendCountdown(s, 1, 3, 1);
    }
    void OnInput(GsSessionId, const GsInputEvent& e) override { calls.Add(Describe(e)); }
    void OnBitrate(GsSessionId, int32_t kbps) override { calls.Add("bitrate " + std::to_string(kbps)); }
    void OnKeyFrameRequest(GsSessionId s) override {
        static const uint8_t unit[32] = {0, 0, 0, 1, 0x65};
        server.SendVideo(s, unit, sizeof unit, true, GsServer::CaptureClockUs());
    }
    void OnAvc(GsSessionId, bool a, bool v, bool c) override {
        calls.Add("avc " + std::to_string(a) + std::to_string(v) + std::to_string(c));
    }
    void OnSessionClosed(GsSessionId) override { calls.Add("closed"); }

    static std::string Describe(const GsInputEvent& e) {
        switch (e.kind) {
            case GsInputEvent::Pad:
                return "pad " + std::to_string(e.padIndex) + " " + std::to_string(e.padSequence) + " " +
                       std::to_string(e.pad.wButtons) + " " + std::to_string(e.pad.bLeftTrigger) + " " +
                       std::to_string(e.pad.bRightTrigger) + " " + std::to_string(e.pad.sThumbLX) + " " +
                       std::to_string(e.pad.sThumbLY) + " " + std::to_string(e.pad.sThumbRX) + " " +
                       std::to_string(e.pad.sThumbRY);
            case GsInputEvent::Key:
                return "key " + std::to_string(e.key) + " " + std::to_string(e.action);
            case GsInputEvent::MouseClick:
                return "click " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.button) +
                       " " + std::to_string(e.action);
            case GsInputEvent::MouseMove:
                return "move " + std::to_string(e.x) + " " + std::to_string(e.y);
            case GsInputEvent::Text:
                return "text " + e.text;
        }
        return "?";
    }
};

// The simulator's live server, with accounts logged in on devices "dev0" ... "dev15".
struct SimLive {
    sim::World world;
    sim::LiveHub hub{world};
    sim::LiveServer live{world, hub};
    std::map<std::string, std::pair<int32_t, std::string>> logins;  // device: account, token
};

LiveHandler* g_live = nullptr;
GameHandler* g_game = nullptr;
SimLive* g_sim = nullptr;
int g_udp = -1;  // the client's datagrams to the game server

size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// ---- the model: the client's bytes cut and judged as the server does ----

class Model {
public:
    enum class State { Pending, Open, Closed };
    // accepts: whether the live server's handler takes a login.
    using Accepts = std::function<bool(int32_t user, const std::string& device, const std::string& token)>;
    Model(bool game, Accepts accepts, bool switchCodesKnown)
        : game_(game), accepts_(std::move(accepts)), switchCodesKnown_(switchCodesKnown) {}
    static constexpr int32_t kAnyCode = INT32_MIN;

    State state = State::Pending;
    std::vector<std::string> calls;  // the handler calls the server must make
    bool helloAnswered = false;      // a HELLO_ACK is due
    int32_t helloResult = 0;
    bool udp = false;                // a game session in UDP mode
    std::deque<uint64_t> pongs;      // due, in order
    std::deque<std::pair<uint32_t, int32_t>> switchAcks;  // request ids and codes due, in order

    void Feed(const Bytes& b) {
        if (state == State::Closed) return;
        buf_.insert(buf_.end(), b.begin(), b.end());
        size_t pos = 0;
        while (state != State::Closed && buf_.size() - pos >= net::kFrameHeaderSize) {
            const uint32_t len = net::GetU32(buf_.data() + pos);
            const uint16_t type = net::GetU16(buf_.data() + pos + 4);
            const uint32_t cap = state == State::Pending ? (game_ ? gs::kMaxHelloPayload : als::kMaxHelloPayload)
                                                         : (game_ ? gs::kMaxPayload : als::kMaxPayload);
            if (len > cap) {
                Close();
                break;
            }
            if (buf_.size() - pos - net::kFrameHeaderSize < len) break;
            const uint8_t* p = buf_.data() + pos + net::kFrameHeaderSize;
            pos += net::kFrameHeaderSize + len;
            if (!(game_ ? GameFrame(type, p, len) : LiveFrame(type, p, len))) Close();
        }
        buf_.erase(buf_.begin(), buf_.begin() + long(pos));
    }
    // The session ends (a refused frame, a goodbye, the end of the stream); an open one is heard
    // of by the handler.
    void Close() {
        if (state == State::Open) calls.push_back("closed");
        state = State::Closed;
    }

private:
    bool LiveFrame(uint16_t type, const uint8_t* p, size_t n) {
        if (state == State::Pending) {
            als::Hello h;
            if (type != als::kHello || !als::DecodeHello(p, n, &h)) return false;
            helloAnswered = true;
            if (h.version != als::kVersion) {
                helloResult = als::kHelloBadVersion;
                return false;  // closes after the answer
            }
            const bool ok = accepts_(h.userId, h.deviceId, h.loginToken);
            calls.push_back("hello " + std::to_string(h.userId) + (ok ? " ok" : " refused"));
            helloResult = ok ? als::kHelloAccepted : als::kHelloRefused;
            if (!ok) return false;
            Accept();
            return true;
        }
        uint64_t t;
        uint32_t req;
        int32_t v;
        als::CommentRequest c;
        switch (type) {
            case als::kPing:
                if (!als::DecodePing(p, n, &t)) return false;
                pongs.push_back(t);
                return true;
            case als::kBye:
                Close();
                return true;
            case als::kSwitchArena:
                if (!als::DecodeSwitchArena(p, n, &req, &v)) return false;
                calls.push_back("switch " + std::to_string(v));
                switchAcks.push_back({req, !switchCodesKnown_ ? kAnyCode : v >= 1 && v <= 3 ? 0 : 4});
                return true;
            case als::kJoinQueue:
                calls.push_back("join");
                return true;
            case als::kLeaveQueue:
                calls.push_back("leave");
                return true;
            case als::kQuitArena:
                calls.push_back("quit");
                return true;
            case als::kSupport:
                if (!als::DecodeInt(p, n, &v)) return false;
                calls.push_back("support " + std::to_string(v));
                return true;
            case als::kComment:
                if (!als::DecodeComment(p, n, &c)) return false;
                calls.push_back("comment " + std::to_string(c.value) + " " + std::to_string(c.type) + " " + c.text);
                return true;
            default:
                return false;
        }
    }

    bool GameFrame(uint16_t type, const uint8_t* p, size_t n) {
        if (state == State::Pending) {
            gs::Hello h;
            if (type != gs::kHello || !gs::DecodeHello(p, n, &h)) return false;
            helloAnswered = true;
            if (h.version != gs::kVersion) {
                helloResult = gs::kBadVersion;
                return false;
            }
            int32_t r = 0;
            if (h.battleId != kBattle) r = 1;
            else if (h.deviceId.empty() || h.loginToken != TokenFor(h.userId, h.deviceId)) r = 3;
            calls.push_back("authorize " + std::to_string(h.userId) + " " + std::to_string(r));
            helloResult = r == 0 ? gs::kAccepted : gs::kRefused;
            if (r != 0) return false;
            Accept();
            udp = h.udp;
            if (!udp) calls.push_back("ready");
            return true;
        }
        uint64_t t;
        int32_t v[4];
        bool a, vi, cu;
        gs::Pad pad;
        GsInputEvent e;
        switch (type) {
            case gs::kPing:
                if (!gs::DecodeU64(p, n, &t)) return false;
                pongs.push_back(t);
                return true;
            case gs::kBye:
                Close();
                return true;
            case gs::kSetAvc:
                if (!gs::DecodeAvc(p, n, &a, &vi, &cu)) return false;
                calls.push_back("avc " + std::to_string(a) + std::to_string(vi) + std::to_string(cu));
                return true;
            case gs::kSetBitrate:
                if (!gs::DecodeInts(p, n, v, 1)) return false;
                calls.push_back("bitrate " + std::to_string(std::min(100000, std::max(64, v[0]))));
                return true;
            case gs::kKeyframeRequest:  // passed on at most once per 100 ms: not among the calls
                return n >= 4;
            case gs::kPad:
                if (!gs::DecodePadBody(p, n, &pad)) return false;
                e.kind = GsInputEvent::Pad;
                e.padIndex = pad.index;
                e.padSequence = pad.seq;
                e.pad = pad.pad;
                break;
            case gs::kKey:
                if (!gs::DecodeInts(p, n, v, 2)) return false;
                e.kind = GsInputEvent::Key;
                e.key = v[0];
                e.action = v[1];
                break;
            case gs::kMouseClick:
                if (!gs::DecodeInts(p, n, v, 4)) return false;
                e.kind = GsInputEvent::MouseClick;
                e.x = v[0];
                e.y = v[1];
                e.button = v[2];
                e.action = v[3];
                break;
            case gs::kMouseMove:
                if (!gs::DecodeInts(p, n, v, 2)) return false;
                e.kind = GsInputEvent::MouseMove;
                e.x = v[0];
                e.y = v[1];
                break;
            case gs::kText:
                if (!gs::DecodeText(p, n, &e.text)) return false;
                e.kind = GsInputEvent::Text;
                break;
            default:
                return false;
        }
        calls.push_back(GameHandler::Describe(e));
        return true;
    }

    void Accept() { state = State::Open; }

public:
    // No frame is cut off: what is sent next starts a frame of its own.
    bool AtFrameStart() const { return buf_.empty(); }

private:

    const bool game_;
    const Accepts accepts_;
    const bool switchCodesKnown_;
    Bytes buf_;
};

// ---- the client ----

class Client {
public:
    enum Kind { kLive, kGame, kSimLive };
    explicit Client(Kind kind)
        : game_(kind == kGame),
          sim_(kind == kSimLive),
          model_(game_, sim_ ? Model::Accepts(SimAccepts) : Model::Accepts(StandInAccepts), !sim_) {}

    static bool StandInAccepts(int32_t user, const std::string& device, const std::string& token) {
        return !device.empty() && token == TokenFor(user, device);
    }
    static bool SimAccepts(int32_t user, const std::string& device, const std::string& token) {
        auto it = g_sim->logins.find(device);
        return it != g_sim->logins.end() && it->second.first == user && it->second.second == token;
    }

    // fds: the descriptors open before the connection.
    void Run(const uint8_t* data, size_t size, int endMode, size_t fds);

private:
    void Send(const Bytes& b);
    void Pump();
    void OnServerFrame(uint16_t type, const uint8_t* p, size_t n);
    template <typename Pred>
    bool WaitFor(Pred pred);
    bool WaitClosed() {
        return WaitFor([&] { return closedByServer_; });
    }
    void Barrier();
    void Datagram(const uint8_t* p, size_t n);
    Bytes Message(const uint8_t* p);
    void SyncModelClose();

    const bool game_;
    const bool sim_;  // the simulator's live server
    Model model_;
    int fd_ = -1;
    bool closedByServer_ = false;  // end of stream (or reset) from the server
    Bytes in_;
    bool ackSeen_ = false;
    bool ackAccepted_ = false;
    uint64_t token_ = 0;
    size_t pongsSeen_ = 0, acksSeen_ = 0;
    uint64_t nextMark_ = 0x600d000000000000ull;
    bool udpReadySeen_ = false;
    std::vector<std::string> udpPadCalls_;  // calls the client's pad datagrams may cause
    bool udpReadyPossible_ = false;         // a UDP hello with the session's token went out
};

void Client::Send(const Bytes& b) {
    model_.Feed(b);
    size_t done = 0;
    const auto end = Clock::now() + kDeadline;
    while (done < b.size() && !closedByServer_ && Clock::now() < end) {
        const ssize_t n = send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Pump();
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 5);
        } else {
            closedByServer_ = true;  // the server has gone: a reset
        }
    }
}

void Client::OnServerFrame(uint16_t type, const uint8_t* p, size_t n) {
    if (!ackSeen_) {
        ackSeen_ = true;
        // The server says nothing before its answer, and answers only a HELLO it read.
        Check(model_.helloAnswered);
        if (game_) {
            gs::HelloAck a;
            Check(type == gs::kHelloAck && gs::DecodeHelloAck(p, n, &a) && a.version == gs::kVersion);
            Check(a.result == model_.helloResult);
            ackAccepted_ = a.result == gs::kAccepted;
            if (ackAccepted_) {
                Check(a.token != 0 && a.udpPort == (model_.udp ? g_game->server.Port() : 0));
                token_ = a.token;
            }
        } else {
            als::HelloAck a;
            Check(type == als::kHelloAck && als::DecodeHelloAck(p, n, &a) && a.version == als::kVersion);
            Check(a.result == model_.helloResult);
            ackAccepted_ = a.result == als::kHelloAccepted;
        }
        return;
    }
    Check(ackAccepted_);  // nothing follows a refusal
    uint64_t t;
    if (type == (game_ ? uint16_t(gs::kPong) : uint16_t(als::kPong))) {
        Check(net::DecodeU64(p, n, &t));
        Check(pongsSeen_ < model_.pongs.size() && model_.pongs[pongsSeen_] == t);
        ++pongsSeen_;
        return;
    }
    if (game_) {
        gs::MediaUnit u;
        int32_t v[3];
        switch (type) {
            case gs::kUdpReady:
                Check(model_.udp && !udpReadySeen_);
                udpReadySeen_ = true;
                return;
            case gs::kVideo:
            case gs::kAudio:
                Check(!model_.udp && gs::DecodeMedia(p, n, &u));
                return;
            case gs::kCountdown:
                Check(gs::DecodeInts(p, n, v, 3) && v[0] == 1 && v[1] == 3 && v[2] == 1);
                return;
            default:
                fuzz::Fail();  // the handler ends no game, nothing else exists
        }
    }
    switch (type) {
        case als::kSwitchArenaAck: {
            als::SwitchArenaAck a;
            Check(als::DecodeSwitchArenaAck(p, n, &a));
            Check(acksSeen_ < model_.switchAcks.size() && model_.switchAcks[acksSeen_].first == a.requestId);
            Check(model_.switchAcks[acksSeen_].second == Model::kAnyCode ||
                  model_.switchAcks[acksSeen_].second == a.result.code);
            ++acksSeen_;
            return;
        }
        case als::kNotify: {
            als::Notification m;
            Check(als::DecodeNotification(p, n, &m) && als::IsKnownNotifyType(m.type));
            return;
        }
        default:
            fuzz::Fail();  // the handler closes no session: no BYE
    }
}

void Client::Pump() {
    uint8_t buf[65536];
    while (!closedByServer_) {
        const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            in_.insert(in_.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closedByServer_ = true;
        break;
    }
    size_t pos = 0;
    const uint32_t cap = game_ ? gs::kMaxPayload : als::kMaxPayload;
    while (in_.size() - pos >= net::kFrameHeaderSize) {
        const uint32_t len = net::GetU32(in_.data() + pos);
        Check(len <= cap);
        if (in_.size() - pos - net::kFrameHeaderSize < len) break;
        OnServerFrame(net::GetU16(in_.data() + pos + 4), in_.data() + pos + net::kFrameHeaderSize, len);
        pos += net::kFrameHeaderSize + len;
    }
    in_.erase(in_.begin(), in_.begin() + long(pos));
    // The game server's datagrams to us (media once ready): read and let go.
    while (g_udp >= 0 && recv(g_udp, buf, sizeof buf, MSG_DONTWAIT) >= 0) {
    }
}

template <typename Pred>
bool Client::WaitFor(Pred pred) {
    const auto end = Clock::now() + kDeadline;
    for (;;) {
        Pump();
        if (pred()) return true;
        if (Clock::now() >= end) return false;
        pollfd p{fd_, POLLIN, 0};
        const timespec shortWait{0, 100000};
        ppoll(&p, closedByServer_ ? 0 : 1, &shortWait, nullptr);
    }
}

// On an open session a PING must be answered; a session the model has closed must be closed.
void Client::Barrier() {
    if (model_.state == Model::State::Closed) {
        Check(WaitClosed());
        return;
    }
    // Inside a frame the input left unfinished a PING would be more of its bytes.
    if (model_.state != Model::State::Open || closedByServer_ || !model_.AtFrameStart()) return;
    const uint64_t mark = nextMark_++;
    Send(net::EncodeU64(game_ ? uint16_t(gs::kPing) : uint16_t(als::kPing), mark));
    Check(WaitFor([&] { return pongsSeen_ == model_.pongs.size(); }));
    Check(!closedByServer_ && acksSeen_ == model_.switchAcks.size());
}

// u8 kind (0 hello, 1 pad, else raw), then its fields: a datagram to the game server's port.
void Client::Datagram(const uint8_t* p, size_t n) {
    if (!game_ || n < 1) return;
    Bytes d;
    if (p[0] % 3 == 0) {
        d = gs::EncodeUdpHello(token_);
        if (token_ != 0 && model_.udp) udpReadyPossible_ = true;
    } else if (p[0] % 3 == 1 && n >= 9) {
        gs::Pad pad;
        pad.seq = net::GetU32(p + 1);
        pad.index = net::GetU16(p + 5);
        pad.pad.wButtons = net::GetU16(p + 7);
        d = gs::EncodePadDatagram(token_, pad);
        GsInputEvent e;
        e.kind = GsInputEvent::Pad;
        e.padIndex = pad.index;
        e.padSequence = pad.seq;
        e.pad = pad.pad;
        udpPadCalls_.push_back(GameHandler::Describe(e));
    } else {
        d.assign(p + 1, p + n);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(g_game->server.Port());
    sendto(g_udp, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// u8 which, u32 value: a well-formed message of either protocol.
Bytes Client::Message(const uint8_t* p) {
    const uint8_t which = p[0];
    const int32_t v = int32_t(net::GetU32(p + 1));
    const std::string text(size_t(which >> 4) * 7, char('a' + which % 26));
    if (!game_) {
        switch (which % 6) {
            // The simulator's arenas are 101 ... 107.
            case 0: return als::EncodeSwitchArena(uint32_t(v), sim_ ? 99 + v % 10 : v % 5);
            case 1: return als::EncodeEmpty(als::kJoinQueue);
            case 2: return als::EncodeEmpty(als::kLeaveQueue);
            case 3: return als::EncodeEmpty(als::kQuitArena);
            case 4: return als::EncodeInt(als::kSupport, v % 3);
            default: {
                als::CommentRequest c;
                c.value = v;
                c.type = which & 1;
                c.text = text;
                return als::EncodeComment(c);
            }
        }
    }
    switch (which % 8) {
        case 0: return gs::EncodeAvc(v & 1, v & 2, v & 4);
        case 1: return gs::EncodeInts(gs::kSetBitrate, {v});
        case 2: return gs::EncodeInts(gs::kKeyframeRequest, {v});
        case 3: {
            gs::Pad pad;
            pad.seq = uint32_t(v);
            pad.index = which >> 4;
            pad.pad.wButtons = uint32_t(v) & 0xffff;
            pad.pad.sThumbLX = int16_t(v >> 8);
            return gs::EncodePadFrame(pad);
        }
        case 4: return gs::EncodeInts(gs::kKey, {v, v & 1});
        case 5: return gs::EncodeInts(gs::kMouseClick, {v, int32_t(0u - uint32_t(v)), v % 3, v & 1});
        case 6: return gs::EncodeInts(gs::kMouseMove, {v, v >> 3});
        default: return gs::EncodeText(text);
    }
}

void Client::Run(const uint8_t* data, size_t size, int endMode, size_t fds) {
    const uint16_t port = game_ ? g_game->server.Port() : sim_ ? uint16_t(g_sim->live.port()) : g_live->server.Port();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // Interrupted (libFuzzer's timer): the connection goes on being made.
        Check(errno == EINTR);
        pollfd p{fd_, POLLOUT, 0};
        while (poll(&p, 1, 5000) < 0 && errno == EINTR) {
        }
        int error = -1;
        socklen_t len = sizeof error;
        Check(getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0);
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The server has taken the connection (a reset before it did would leave it to a later input).
    Check(WaitFor([&] { return OpenDescriptors() == fds + 2; }));

    size_t pos = 0;
    const auto take = [&](size_t n) -> const uint8_t* {
        if (size - pos < n) return nullptr;
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    };
    for (size_t ops = 0; ops < kMaxOps && pos < size && !closedByServer_; ++ops) {
        const uint8_t op = data[pos++] % 6;
        const uint8_t* p;
        switch (op) {
            case 0: {  // raw bytes: u16 length, bytes
                if (!(p = take(2))) break;
                const size_t n = std::min<size_t>(net::GetU16(p), size - pos);
                Send(Bytes(data + pos, data + pos + n));
                pos += n;
                break;
            }
            case 1: {  // a HELLO: u8 flags (0 good token, 1 other version, 2 UDP, 3 other battle), i32 user
                if (!(p = take(5))) break;
                int32_t user = int32_t(net::GetU32(p + 1));
                const std::string device = "dev" + std::to_string(p[0] >> 4);
                std::string token = (p[0] & 1) ? TokenFor(user, device) : "guess";
                if (sim_ && (p[0] & 1)) {
                    user = g_sim->logins[device].first;
                    token = g_sim->logins[device].second;
                }
                if (game_) {
                    gs::Hello h;
                    h.version = (p[0] & 2) ? 2 : gs::kVersion;
                    h.udp = p[0] & 4;
                    h.battleId = (p[0] & 8) ? kBattle + 1 : kBattle;
                    h.userId = user;
                    h.deviceId = device;
                    h.loginToken = token;
                    h.nickname = "fighter";
                    h.width = 1280;
                    h.height = 720;
                    h.bitrate = 3000;
                    Send(gs::EncodeHello(h));
                } else {
                    als::Hello h;
                    h.version = (p[0] & 2) ? 2 : als::kVersion;
                    h.userId = user;
                    h.nickname = "viewer";
                    h.deviceId = device;
                    h.loginToken = token;
                    Send(als::EncodeHello(h));
                }
                break;
            }
            case 2: {  // a frame: u16 type, u16 length, payload
                if (!(p = take(4))) break;
                const size_t n = std::min<size_t>(net::GetU16(p + 2), size - pos);
                Bytes f(net::kFrameHeaderSize);
                net::PutU32(f.data(), uint32_t(n));
                net::PutU16(f.data() + 4, net::GetU16(p));
                f.insert(f.end(), data + pos, data + pos + n);
                pos += n;
                Send(f);
                break;
            }
            case 3:
                Barrier();
                break;
            case 4: {  // a datagram: u8 length, bytes
                if (!(p = take(1))) break;
                const size_t n = std::min<size_t>(p[0], size - pos);
                Datagram(data + pos, n);
                pos += n;
                break;
            }
            default:  // a well-formed message: u8 which, u32 value
                if (!(p = take(5))) break;
                Send(Message(p));
                break;
        }
        Pump();
    }

    // The end of the connection.
    bool exact = true;  // every frame sent was read by the server
    if (model_.state == Model::State::Closed) {
        Check(WaitClosed());
    } else if (endMode == 1 || endMode == 3) {
        if (endMode == 3) Send(game_ ? gs::EncodeEmpty(gs::kBye) : als::EncodeEmpty(als::kBye));
        if (model_.state != Model::State::Closed) {
            shutdown(fd_, SHUT_WR);
            model_.Close();
        }
        Check(WaitClosed());
    } else if (endMode == 2) {
        const linger reset{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        exact = false;
        model_.Close();
    } else {
        // Closed with what the server sent unread: may be a reset as well.
        exact = false;
        model_.Close();
    }
    // Whatever the server still sends is read up to its end; an abrupt close loses the rest.
    if (exact) WaitFor([&] { return closedByServer_; });
    close(fd_);
    fd_ = -1;
    closedByServer_ = true;  // nothing more is read

    if (sim_) {
        // Freed: the server's end closed, and the simulator holds no viewer for it.
        Check(WaitFor([&] { return OpenDescriptors() == fds && g_sim->live.sessionCount() == 0; }));
        return;
    }
    // Freed: no session is left, and one the handler accepted has been closed for it.
    Calls& calls = game_ ? g_game->calls : g_live->calls;
    const std::string accepting = game_ ? " 0" : " ok";
    const auto acceptedBy = [&](const std::vector<std::string>& c) {
        for (const std::string& call : c)
            if ((call.rfind("hello ", 0) == 0 || call.rfind("authorize ", 0) == 0) &&
                call.size() > accepting.size() && call.compare(call.size() - accepting.size(), accepting.size(), accepting) == 0)
                return true;
        return false;
    };
    // The server's end is closed first, after what it read was handled: then the calls are all in.
    Check(WaitFor([&] {
        if (OpenDescriptors() != fds) return false;
        const auto c = calls.Copy();
        const bool empty = game_ ? g_game->server.Sessions().empty() : g_live->server.Sessions().empty();
        return empty && (!acceptedBy(c) || c.back() == "closed");
    }));

    // The calls, apart from those the client's datagrams may cause at any time.
    std::vector<std::string> got;
    for (std::string& c : calls.Take()) {
        const bool fromDatagram =
            (c == "ready" && udpReadyPossible_) ||
            std::find(udpPadCalls_.begin(), udpPadCalls_.end(), c) != udpPadCalls_.end();
        if (fromDatagram && (got.size() >= model_.calls.size() || model_.calls[got.size()] != c)) continue;
        got.push_back(std::move(c));
    }
    if (exact) {
        if (got != model_.calls) {
            for (const auto& c : got) std::fprintf(stderr, "heard:    %s\n", c.c_str());
            for (const auto& c : model_.calls) std::fprintf(stderr, "expected: %s\n", c.c_str());
            fuzz::Fail();
        }
        // Answers still queued when the session ends may go with it (the peer is leaving or broke
        // the protocol): they are checked complete at the barriers only.
    } else {
        // Only what the server read before the reset, and then its close.
        std::vector<std::string> want = model_.calls;
        if (!want.empty() && want.back() == "closed") want.pop_back();
        if (acceptedBy(got)) {
            Check(got.back() == "closed");
            got.pop_back();
        }
        Check(got.size() <= want.size() && std::equal(got.begin(), got.end(), want.begin()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_live = new LiveHandler();
    g_game = new GameHandler();
    if (!g_live->server.Start(AlsServer::Options(), g_live) || !g_game->server.Start(GsServer::Options(), g_game))
        std::abort();
    g_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(g_udp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    g_sim = new SimLive();
    g_sim->world.addListener(&g_sim->hub);
    std::string error;
    if (!g_sim->live.start("127.0.0.1", 0, &error)) std::abort();
    for (int d = 0; d < 16; ++d) {
        const std::string device = "dev" + std::to_string(d);
        sim::LoginReply reply;
        if (!g_sim->world.login(device, true, &reply)) std::abort();
        g_sim->logins[device] = {reply.account.id, reply.account.token};
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t fds = OpenDescriptors();
    {
        const int kind = data[0] & 3;
        Client client(kind == 0 ? Client::kLive : kind == 2 ? Client::kSimLive : Client::kGame);
        client.Run(data + 1, size - 1, (data[0] >> 2) & 3, fds);
    }
    Check(OpenDescriptors() == fds);
    return 0;
}
