/*
 * Server end of the session protocol: it accepts connections into a session table, takes each
 * through a hello that the handler may refuse, then answers pings and turns requests into handler
 * calls. Incoming frames and closed connections arrive through the callbacks that Accept
 * registers. Push, Broadcast and Close work from outside and hold a ServerThread::Call while they
 * use the table and its connections. Start must set the handler, options and port before the
 * thread runs, since these have no lock, and Stop frees the table, timer and acceptor through a
 * callback passed to the thread.
 */
#include "server/AlsServer.h"

#include <asio.hpp>

#include <mutex>

#include "als/AlsCodec.h"
#include "net/FramedConnection.h"
#include "net/Listener.h"
#include "net/SessionTable.h"

namespace Ostrel::server {

namespace {
constexpr size_t kServerQueueLimit = 1024 * 1024;
}

// The type is not checked here; EncodeFrame does that. The client hands the code and text on for
// types 1, 2, 4, 6, 7 and 8 only.
AlsNotification AlsNotification::Result(int type, int32_t code, std::string text) {
    AlsNotification n;
    n.type = type;
    n.result.code = code;
    n.result.text = std::move(text);
    return n;
}

// Fits types 3 and 5, which the client delivers with a null data pointer.
AlsNotification AlsNotification::Empty(int type) {
    AlsNotification n;
    n.type = type;
    return n;
}

// Fits types 9 and 10, for which the client delivers the text field and not result.text.
AlsNotification AlsNotification::Text(int type, std::string text) {
    AlsNotification n;
    n.type = type;
    n.text = std::move(text);
    return n;
}

AlsNotification AlsNotification::SupportUpdate(int32_t player, std::string text, int32_t count) {
    AlsNotification n;
    n.type = ALS_NOTIFY_SUPPORT_UPDATE;
    n.support.player = player;
    n.support.text = std::move(text);
    n.support.count = count;
    return n;
}

AlsNotification AlsNotification::Comments(std::vector<als_comment_t> comments) {
    AlsNotification n;
    n.type = ALS_NOTIFY_COMMENTS;
    n.comments = std::move(comments);
    return n;
}

namespace {

bool EncodeFrame(const AlsNotification& n, std::vector<uint8_t>* frame) {
    // Has to come before the cast to 16 bits, which would turn 65537 into a valid-looking 1.
    if (n.type < 1 || n.type > 12) return false;
    als::Notification m;
    m.type = static_cast<uint16_t>(n.type);
    m.result = n.result;
    m.text = n.text;
    m.support = n.support;
    m.comments = n.comments;
    return als::EncodeNotification(m, frame);
}

}  // namespace

struct AlsServer::Impl {
    struct Session {
        std::shared_ptr<net::FramedConnection> conn;
        AlsClientInfo info;
        bool accepted = false;
        bool helloSeen = false;
        bool evicted = false;  // closed to make room for a newer connection in its handshake
    };

    net::ServerThread thread;                           // guards itself
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;  // io thread after Start
    std::unique_ptr<asio::steady_timer> acceptBackoff;  // io thread after Start
    I_AlsServerHandler* handler = nullptr;              // set before the thread starts
    Options options;                                    // set before the thread starts
    uint16_t port = 0;                                  // set before the thread starts
    net::SessionTable<AlsSessionId, Session> table;     // guards itself

    // The callbacks carry a session id instead of a session, so OnFrame and OnClosed look it up
    // again and cope with one that is already gone.
    void Accept() {
        net::FrameLimits limits{als::kMaxPayload, kServerQueueLimit, options.idleTimeoutMs};
        limits.handshakeMaxPayload = als::kMaxHelloPayload;
        limits.handshakeTimeoutMs = options.handshakeTimeoutMs;
        net::AcceptSessions(
            *acceptor, *acceptBackoff, limits, table,
            [this](AlsSessionId id, uint16_t t, const uint8_t* p, size_t n) { return OnFrame(id, t, p, n); },
            [this](AlsSessionId id) { OnClosed(id); });
    }

    void OnClosed(AlsSessionId id) {
        // The entry leaves the table first, so the handler finds the session already gone, and it
        // is told only when Remove returns true.
        if (table.Remove(id, [](Session&) {})) handler->OnSessionClosed(id);
    }

    // Steps run from cheap to final: decode, claim the hello, check version and room, ask the
    // handler, admit. A refusal returns true, because CloseAfterFlush still has to deliver the ack
    // that explains it; false is for a bad frame or a session that can't go on.
    bool OnHelloFrame(AlsSessionId id, const uint8_t* p, size_t n) {
        als::Hello hello;
        if (!als::DecodeHello(p, n, &hello)) return false;
        AlsClientInfo info;
        const std::shared_ptr<net::FramedConnection> conn = table.Find(id, false);
        // TakeHello may fill in part of info; the assignments below add only the fields that come
        // from the client.
        if (!conn || !table.TakeHello(id, &info)) return false;
        als::HelloAck ack;
        if (hello.version != als::kVersion) {
            ack.result = als::kHelloBadVersion;
            ack.text = "unsupported version";
            conn->CloseAfterFlush(als::EncodeHelloAck(ack));
            return true;
        }
        info.userId = hello.userId;
        info.nickname = hello.nickname;
        info.deviceId = hello.deviceId;
        info.loginToken = hello.loginToken;
        info.clientVersion = hello.clientVersion;
        // Asked before OnHello, so the handler does not judge a client there is no place for.
        if (!table.HasRoom()) {
            ack.result = als::kHelloRefused;
            ack.text = "the server is full";
            conn->CloseAfterFlush(als::EncodeHelloAck(ack));
            return true;
        }
        std::string refusal;
        // Any verdict but 0 refuses. The number itself stays here: the client gets kHelloRefused
        // with the refusal text, and its Start returns ALS_ERR_REFUSED.
        const int verdict = handler->OnHello(info, &refusal);
        if (verdict != 0) {
            ack.result = als::kHelloRefused;
            ack.text = refusal;
            conn->CloseAfterFlush(als::EncodeHelloAck(ack));
            return true;
        }
        // Can still fail although HasRoom was true, as the handler ran in between; then no ack is
        // sent.
        if (!table.Admit(id, info, [](Session&) {})) return false;
        conn->HandshakeDone();
        conn->Send(als::EncodeHelloAck(ack));
        return true;
    }

    // Until a session is accepted, only a hello gets through. Handler calls are made directly from
    // here, so a slow handler holds up the frames behind it.
    bool OnFrame(AlsSessionId id, uint16_t type, const uint8_t* p, size_t n) {
        bool accepted;
        std::shared_ptr<net::FramedConnection> conn;
        if (!table.Look(id, &conn, &accepted)) return false;
        if (!accepted) return type == als::kHello && OnHelloFrame(id, p, n);
        switch (type) {
            case als::kPing: {
                uint64_t t;
                if (!als::DecodePing(p, n, &t)) return false;
                // The client's time goes back unchanged, so the two clocks need not agree.
                conn->Send(als::EncodePing(als::kPong, t));
                return true;
            }
            case als::kBye:
                conn->Close();
                return true;
            case als::kSwitchArena: {
                uint32_t req;
                int32_t arena;
                if (!als::DecodeSwitchArena(p, n, &req, &arena)) return false;
                als::SwitchArenaAck ack;
                ack.requestId = req;
                // The handler's answer is sent as soon as it returns, so its running time counts
                // against the client's wait: one that takes 3000 ms makes SwitchArena give up
                // after 2000 ms with ALS_ERR_TIMEOUT.
                ack.result = handler->OnSwitchArena(id, arena);
                conn->Send(als::EncodeSwitchArenaAck(ack));
                return true;
            }
            case als::kJoinQueue:
                handler->OnJoinQueue(id);
                return true;
            case als::kLeaveQueue:
                handler->OnLeaveQueue(id);
                return true;
            case als::kQuitArena:
                handler->OnQuitArena(id);
                return true;
            case als::kSupport: {
                int32_t player;
                if (!als::DecodeInt(p, n, &player)) return false;
                handler->OnSupport(id, player);
                return true;
            }
            case als::kComment: {
                als::CommentRequest c;
                if (!als::DecodeComment(p, n, &c)) return false;
                handler->OnComment(id, c.value, c.type, c.text);
                return true;
            }
            default:
                return false;  // includes a second HELLO
        }
    }
};

AlsServer::AlsServer() : impl_(std::make_unique<Impl>()) {}

AlsServer::~AlsServer() {
    Stop();
}

// False for a null handler, a host that is not a numeric address (names such as "localhost" are
// not resolved), or a thread or listener that cannot be set up.
bool AlsServer::Start(const Options& options, I_AlsServerHandler* handler) {
    Impl& d = *impl_;
    if (!handler) return false;
    asio::error_code ec;
    const auto addr = asio::ip::make_address(options.host, ec);
    // The address is tested first, so a bad one leaves no thread to undo.
    if (ec || !d.thread.Create()) return false;
    // Kept as a bare pointer: the caller owns the handler and must keep it alive while the server
    // runs.
    d.handler = handler;
    d.options = options;
    d.table.SetBounds(options.maxSessions, options.maxPending);
    d.acceptor = std::make_unique<asio::ip::tcp::acceptor>(d.thread.io());
    net::OpenListener(*d.acceptor, asio::ip::tcp::endpoint(addr, options.port), ec);
    if (ec) {
        // The acceptor was built on the thread's io_context, so it has to go before the thread is
        // discarded.
        d.acceptor.reset();
        d.thread.Discard();
        return false;
    }
    // Read back from the socket, because with options.port 0 the system picks the port.
    d.port = d.acceptor->local_endpoint().port();
    d.acceptBackoff = std::make_unique<asio::steady_timer>(d.thread.io());
    d.Accept();
    d.thread.Run();
    return true;
}

void AlsServer::Stop() {
    Impl& d = *impl_;
    d.thread.Stop([&d] {
        d.table.Clear();
        d.acceptBackoff.reset();
        d.acceptor.reset();
    });
}

// 0 until a Start succeeds; Stop does not reset it.
uint16_t AlsServer::Port() const {
    return impl_->port;
}

// The frame is encoded before the Call is taken, which keeps the Call short. True means that the
// connection took the frame, not that the client received it.
bool AlsServer::Push(AlsSessionId session, const AlsNotification& n) {
    std::vector<uint8_t> frame;
    if (!EncodeFrame(n, &frame)) return false;
    net::ServerThread::Call call(impl_->thread);
    if (!call.ok()) return false;
    auto conn = impl_->table.Find(session, true);
    return conn && conn->Send(std::move(frame));
}

// Encodes once and gives each connection a copy. Only successful sends count: with five accepted
// sessions and one failed send the result is 4. An invalid notification or a refused Call also
// gives 0.
size_t AlsServer::Broadcast(const AlsNotification& n) {
    std::vector<uint8_t> frame;
    if (!EncodeFrame(n, &frame)) return 0;
    net::ServerThread::Call call(impl_->thread);
    if (!call.ok()) return 0;
    size_t count = 0;
    for (auto& c : impl_->table.AcceptedConnections())
        if (c->Send(frame)) ++count;
    return count;
}

bool AlsServer::Close(AlsSessionId session, int32_t reason) {
    net::ServerThread::Call call(impl_->thread);
    if (!call.ok()) return false;
    auto conn = impl_->table.Find(session, false);
    if (!conn) return false;
    // The reason goes out ahead of the close. The session leaves the table later, through
    // OnClosed.
    conn->CloseAfterFlush(als::EncodeInt(als::kServerBye, reason));
    return true;
}

// Takes no Call, since the table guards itself. The result is a snapshot and may be out of date
// once returned.
std::vector<AlsClientInfo> AlsServer::Sessions() const {
    return impl_->table.AcceptedInfos();
}

}  // namespace Ostrel::server
