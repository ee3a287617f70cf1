#include "server/AlsServer.h"

#include <asio.hpp>

#include <map>
#include <mutex>
#include <set>

#include "als/AlsCodec.h"
#include "net/FramedConnection.h"
#include "net/IoThread.h"
#include "net/Listener.h"

namespace Ostrel::server {

namespace {
constexpr size_t kServerQueueLimit = 1024 * 1024;
}

AlsNotification AlsNotification::Result(int type, int32_t code, std::string text) {
    AlsNotification n;
    n.type = type;
    n.result.code = code;
    n.result.text = std::move(text);
    return n;
}

AlsNotification AlsNotification::Empty(int type) {
    AlsNotification n;
    n.type = type;
    return n;
}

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

    std::unique_ptr<net::IoThread> io;                  // owner (Start/Stop)
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;  // io thread after Start
    std::unique_ptr<asio::steady_timer> acceptBackoff;  // io thread after Start
    I_AlsServerHandler* handler = nullptr;              // set before the thread starts
    Options options;                                    // set before the thread starts
    uint16_t port = 0;                                  // set before the thread starts

    std::mutex stopMu;      // serialises Stop
    std::mutex apiMu;       // held by Push/Broadcast/Close while they use a link, and by Stop
    bool stopping = false;  // apiMu; Push/Broadcast/Close refuse while Stop joins the io thread
    mutable std::mutex mu;  // guards sessions, pending and nextId
    std::map<AlsSessionId, Session> sessions;  // mu
    std::set<AlsSessionId> pending;            // mu: sessions in their handshake, oldest first
    size_t acceptedCount = 0;                  // mu: sessions whose HELLO was accepted
    AlsSessionId nextId = 1;                   // mu

    size_t AcceptedCount() const {
        std::lock_guard<std::mutex> lock(mu);
        return acceptedCount;
    }

    std::shared_ptr<net::FramedConnection> Find(AlsSessionId id, bool acceptedOnly) {
        std::lock_guard<std::mutex> lock(mu);
        auto it = sessions.find(id);
        if (it == sessions.end() || (acceptedOnly && !it->second.accepted)) return nullptr;
        return it->second.conn;
    }

    void Accept() {
        net::FrameLimits limits{als::kMaxPayload, kServerQueueLimit, options.idleTimeoutMs};
        limits.handshakeMaxPayload = als::kMaxHelloPayload;
        limits.handshakeTimeoutMs = options.handshakeTimeoutMs;
        net::AcceptFramed(
            *acceptor, *acceptBackoff, limits,
            [this] {
                std::lock_guard<std::mutex> lock(mu);
                return acceptedCount < options.maxSessions;
            },
            [this](std::shared_ptr<net::FramedConnection> conn) {
                AlsSessionId id;
                std::shared_ptr<net::FramedConnection> oldest;
                {
                    std::lock_guard<std::mutex> lock(mu);
                    if (!pending.empty() && pending.size() >= options.maxPending) {
                        Session& o = sessions[*pending.begin()];
                        o.evicted = true;
                        oldest = o.conn;
                        pending.erase(pending.begin());
                    }
                    id = nextId++;
                    Session& sess = sessions[id];
                    sess.conn = conn;
                    sess.info.session = id;
                    sess.info.peer = conn->PeerAddress();
                    pending.insert(id);
                }
                if (oldest) oldest->Close();
                conn->Start([this, id](uint16_t t, const uint8_t* p,
                                       size_t n) { return OnFrame(id, t, p, n); },
                            [this, id](net::CloseReason) { OnClosed(id); });
            });
    }

    void OnClosed(AlsSessionId id) {
        bool accepted = false;
        {
            std::lock_guard<std::mutex> lock(mu);
            auto it = sessions.find(id);
            if (it == sessions.end()) return;
            accepted = it->second.accepted;
            if (accepted) --acceptedCount;
            pending.erase(id);
            sessions.erase(it);
        }
        if (accepted) handler->OnSessionClosed(id);
    }

    bool OnHelloFrame(AlsSessionId id, const uint8_t* p, size_t n) {
        als::Hello hello;
        if (!als::DecodeHello(p, n, &hello)) return false;
        AlsClientInfo info;
        std::shared_ptr<net::FramedConnection> conn;
        {
            std::lock_guard<std::mutex> lock(mu);
            auto it = sessions.find(id);
            if (it == sessions.end() || it->second.helloSeen || it->second.evicted) return false;
            it->second.helloSeen = true;
            conn = it->second.conn;
            info = it->second.info;
        }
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
        if (AcceptedCount() >= options.maxSessions) {
            ack.result = als::kHelloRefused;
            ack.text = "the server is full";
            conn->CloseAfterFlush(als::EncodeHelloAck(ack));
            return true;
        }
        std::string refusal;
        const int verdict = handler->OnHello(info, &refusal);
        if (verdict != 0) {
            ack.result = als::kHelloRefused;
            ack.text = refusal;
            conn->CloseAfterFlush(als::EncodeHelloAck(ack));
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(mu);
            auto it = sessions.find(id);
            if (it == sessions.end() || it->second.evicted) return false;
            it->second.info = info;
            it->second.accepted = true;
            ++acceptedCount;
            pending.erase(id);
        }
        conn->HandshakeDone();
        conn->Send(als::EncodeHelloAck(ack));
        return true;
    }

    bool OnFrame(AlsSessionId id, uint16_t type, const uint8_t* p, size_t n) {
        bool accepted;
        std::shared_ptr<net::FramedConnection> conn;
        {
            std::lock_guard<std::mutex> lock(mu);
            auto it = sessions.find(id);
            if (it == sessions.end()) return false;
            accepted = it->second.accepted;
            conn = it->second.conn;
        }
        if (!accepted) return type == als::kHello && OnHelloFrame(id, p, n);
        switch (type) {
            case als::kPing: {
                uint64_t t;
                if (!als::DecodePing(p, n, &t)) return false;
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

bool AlsServer::Start(const Options& options, I_AlsServerHandler* handler) {
    Impl& d = *impl_;
    if (d.io || !handler) return false;
    d.io = std::make_unique<net::IoThread>();
    d.handler = handler;
    d.options = options;
    asio::error_code ec;
    const auto addr = asio::ip::make_address(options.host, ec);
    if (ec) {
        d.io.reset();
        return false;
    }
    d.acceptor = std::make_unique<asio::ip::tcp::acceptor>(d.io->io());
    const asio::ip::tcp::endpoint ep(addr, options.port);
    net::OpenListener(*d.acceptor, ep, ec);
    if (ec) {
        d.acceptor.reset();
        d.io.reset();
        return false;
    }
    d.port = d.acceptor->local_endpoint().port();
    d.acceptBackoff = std::make_unique<asio::steady_timer>(d.io->io());
    d.Accept();
    d.io->Start();
    return true;
}

// Teardown order: refuse new pushes, join the io thread without holding apiMu, then free. A handler
// on the io thread may be waiting for an application lock held by a thread that is itself waiting
// in Push or Broadcast; joining under apiMu would deadlock the three of them.
void AlsServer::Stop() {
    Impl& d = *impl_;
    std::lock_guard<std::mutex> serial(d.stopMu);
    {
        std::lock_guard<std::mutex> api(d.apiMu);
        if (!d.io) return;
        d.stopping = true;
    }
    d.io->Stop();
    std::lock_guard<std::mutex> api(d.apiMu);
    {
        std::lock_guard<std::mutex> lock(d.mu);
        d.sessions.clear();
        d.pending.clear();
        d.acceptedCount = 0;
    }
    d.acceptBackoff.reset();
    d.acceptor.reset();
    d.io.reset();
    d.stopping = false;
}

uint16_t AlsServer::Port() const {
    return impl_->port;
}

bool AlsServer::Push(AlsSessionId session, const AlsNotification& n) {
    std::vector<uint8_t> frame;
    if (!EncodeFrame(n, &frame)) return false;
    std::lock_guard<std::mutex> api(impl_->apiMu);
    if (impl_->stopping) return false;
    auto conn = impl_->Find(session, true);
    return conn && conn->Send(std::move(frame));
}

size_t AlsServer::Broadcast(const AlsNotification& n) {
    std::vector<uint8_t> frame;
    if (!EncodeFrame(n, &frame)) return 0;
    std::lock_guard<std::mutex> api(impl_->apiMu);
    if (impl_->stopping) return 0;
    std::vector<std::shared_ptr<net::FramedConnection>> conns;
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        for (auto& [id, s] : impl_->sessions)
            if (s.accepted) conns.push_back(s.conn);
    }
    size_t count = 0;
    for (auto& c : conns)
        if (c->Send(frame)) ++count;
    return count;
}

bool AlsServer::Close(AlsSessionId session, int32_t reason) {
    std::lock_guard<std::mutex> api(impl_->apiMu);
    if (impl_->stopping) return false;
    auto conn = impl_->Find(session, false);
    if (!conn) return false;
    conn->CloseAfterFlush(als::EncodeInt(als::kServerBye, reason));
    return true;
}

std::vector<AlsClientInfo> AlsServer::Sessions() const {
    std::vector<AlsClientInfo> out;
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (auto& [id, s] : impl_->sessions)
        if (s.accepted) out.push_back(s.info);
    return out;
}

}  // namespace Ostrel::server
