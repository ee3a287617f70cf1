#include "server/GsServer.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include <sys/socket.h>
#include <cstring>

#include "gs/GsCodec.h"
#include "net/FramedConnection.h"
#include "net/Listener.h"
#include "net/SessionTable.h"

namespace Ostrel::server {

namespace {
constexpr size_t kServerQueueLimit = 8 * 1024 * 1024;
// Applied per session, so a client gets at most about ten key frame requests a second through to
// the handler.
constexpr auto kKeyRequestSpacing = std::chrono::milliseconds(100);
constexpr int kSocketBuffer = 4 * 1024 * 1024;  // key frames go out as bursts of datagrams
}  // namespace

uint64_t GsServer::CaptureClockUs() {
    return net::SteadyMicros();
}

struct GsServer::Impl {
    // One entry per connection, made before any frame is read and erased in OnClosed or Stop. The
    // flags move forward only: helloSeen, then accepted, then ready.
    struct Session {
        std::shared_ptr<net::FramedConnection> conn;
        GsFighterInfo info;
        bool helloSeen = false;
        bool accepted = false;
        bool evicted = false;  // closed to make room for a newer connection in its handshake
        bool ready = false;  // media may flow
        // Zero until the session is accepted; OnHello never issues zero, so it can stand for "no
        // token".
        uint64_t token = 0;
        // Empty until the first valid hello datagram arrives. Media for a UDP session has no
        // destination before that.
        std::optional<asio::ip::udp::endpoint> udpPeer;
        // One datagram sequence shared by video and audio, while the two frame counters below it
        // run separately.
        uint32_t udpSeq = 0;
        uint32_t videoFrameId = 0;
        uint32_t audioFrameId = 0;
        // Needed because zero is a possible sequence number, so lastPadSeq alone cannot tell
        // whether a pad has been seen.
        bool havePadSeq = false;
        uint32_t lastPadSeq = 0;
        std::chrono::steady_clock::time_point lastKeyRequest{};
    };

    net::ServerThread thread;                           // guards itself
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;  // io thread after Start
    std::unique_ptr<asio::steady_timer> acceptBackoff;  // io thread after Start
    std::unique_ptr<asio::ip::udp::socket> udp;         // io thread after Start
    I_GsServerHandler* handler = nullptr;               // set before the thread starts
    Options options;                                    // set before the thread starts
    uint16_t port = 0;                                  // set before the thread starts
    std::array<uint8_t, 2048> udpBuf{};                 // io thread
    asio::ip::udp::endpoint udpFrom;                    // io thread
    std::mt19937_64 rng{std::random_device{}()};        // io thread

    net::SessionTable<GsSessionId, Session> table;  // guards itself
    std::map<uint64_t, GsSessionId> tokens;         // table.Mutex()
    std::mutex filterMu;                      // guards filter
    DatagramFilter filter;                    // filterMu

    // An empty filter lets everything through. The filter runs with filterMu held, so it must not
    // call SetDatagramFilter itself, and replacing it waits for a running call to finish.
    bool PassFilter(bool outgoing, const uint8_t* p, size_t n) {
        std::lock_guard<std::mutex> lock(filterMu);
        return !filter || filter(outgoing, p, n);
    }

    void SendDatagram(const asio::ip::udp::endpoint& to, const std::vector<uint8_t>& d) {
        if (!PassFilter(true, d.data(), d.size())) return;
        asio::error_code ec;
        udp->send_to(asio::buffer(d), to, 0, ec);
    }

    // A frame's datagrams in as few system calls as possible (a key frame is ~100 datagrams).
    void SendDatagrams(const asio::ip::udp::endpoint& to,
                       const std::vector<std::vector<uint8_t>>& ds) {
        constexpr size_t kBatch = 64;
        mmsghdr msgs[kBatch];
        iovec iov[kBatch];
        size_t i = 0;
        while (i < ds.size()) {
            size_t n = 0;
            // A datagram the filter drops advances i but not n, so the batch stays packed. With
            // 150 datagrams and nothing dropped, the batches are 64, 64 and 22.
            for (; n < kBatch && i < ds.size(); ++i) {
                if (!PassFilter(true, ds[i].data(), ds[i].size())) continue;
                // The socket API takes non-const pointers but only reads these bytes when sending.
                // They point into ds and to, which both outlive the call.
                iov[n].iov_base = const_cast<uint8_t*>(ds[i].data());
                iov[n].iov_len = ds[i].size();
                std::memset(&msgs[n], 0, sizeof msgs[n]);
                msgs[n].msg_hdr.msg_name = const_cast<sockaddr*>(to.data());
                msgs[n].msg_hdr.msg_namelen = socklen_t(to.size());
                msgs[n].msg_hdr.msg_iov = &iov[n];
                msgs[n].msg_hdr.msg_iovlen = 1;
                ++n;
            }
            // sendmmsg may take fewer messages than offered. If it takes 40 of 64, the next call
            // starts at msgs + 40 and offers the remaining 24.
            size_t done = 0;
            while (done < n) {
                const int r = ::sendmmsg(udp->native_handle(), msgs + done, unsigned(n - done), 0);
                if (r <= 0) break;  // a full buffer loses the rest: the client asks for a key frame
                done += size_t(r);
            }
        }
    }

    void Accept() {
        net::FrameLimits limits{gs::kMaxPayload, kServerQueueLimit, options.idleTimeoutMs};
        limits.handshakeMaxPayload = gs::kMaxHelloPayload;
        limits.handshakeTimeoutMs = options.handshakeTimeoutMs;
        net::AcceptSessions(
            *acceptor, *acceptBackoff, limits, table,
            [this](GsSessionId id, uint16_t t, const uint8_t* p, size_t n) { return OnFrame(id, t, p, n); },
            [this](GsSessionId id) { OnClosed(id); });
    }

    // Keeps exactly one receive outstanding, which is why a single buffer and a single sender
    // endpoint are enough. OnDatagram has to finish with both before the next receive is armed.
    void ReceiveUdp() {
        udp->async_receive_from(asio::buffer(udpBuf), udpFrom,
                                [this](const asio::error_code& ec, size_t n) {
                                    // Closing the socket ends the loop. Other errors only skip the
                                    // datagram, so one failed receive does not stop UDP for every
                                    // session.
                                    if (ec == asio::error::operation_aborted || !udp->is_open())
                                        return;
                                    if (!ec) OnDatagram(udpBuf.data(), n);
                                    ReceiveUdp();
                                });
    }

    void OnDatagram(const uint8_t* p, size_t n) {
        if (!PassFilter(false, p, n)) return;
        uint8_t kind;
        uint64_t token;
        if (!gs::ParseDatagramHeader(p, n, &kind, &token)) return;
        GsSessionId id = 0;
        bool becameReady = false;
        std::shared_ptr<net::FramedConnection> conn;
        std::optional<GsInputEvent> input;
        {
            std::lock_guard<std::mutex> lock(table.Mutex());
            auto t = tokens.find(token);
            if (t == tokens.end()) return;
            id = t->second;
            Session* found = table.Get(id);
            if (!found || !found->accepted || !found->info.udp) return;
            Session& s = *found;
            if (kind == gs::kUdpHello) {
                s.udpPeer = udpFrom;  // the token proves the sender; follows a rebinding too
                if (!s.ready) {
                    s.ready = true;
                    becameReady = true;
                    conn = s.conn;
                }
            } else if (kind == gs::kUdpPad) {
                if (!s.udpPeer || *s.udpPeer != udpFrom) return;
                gs::Pad pad;
                if (!gs::ParsePadDatagram(p, n, &pad)) return;
                if (s.havePadSeq && int32_t(pad.seq - s.lastPadSeq) <= 0) return;  // repeat
                s.havePadSeq = true;
                s.lastPadSeq = pad.seq;
                GsInputEvent e;
                e.kind = GsInputEvent::Pad;
                e.padIndex = pad.index;
                e.padSequence = pad.seq;
                e.pad = pad.pad;
                input = e;
            }
        }
        if (becameReady) {
            conn->Send(gs::EncodeEmpty(gs::kUdpReady));
            handler->OnSessionReady(id);
        }
        if (input) handler->OnInput(id, *input);
    }

    void OnClosed(GsSessionId id) {
        if (table.Remove(id, [this](Session& s) { tokens.erase(s.token); })) handler->OnSessionClosed(id);
    }

    bool OnHello(GsSessionId id, const std::shared_ptr<net::FramedConnection>& conn,
                 const uint8_t* p, size_t n) {
        gs::Hello h;
        if (!gs::DecodeHello(p, n, &h)) return false;
        GsFighterInfo info;
        if (!table.TakeHello(id, &info)) return false;
        gs::HelloAck ack;
        if (h.version != gs::kVersion) {
            ack.result = gs::kBadVersion;
            conn->CloseAfterFlush(gs::EncodeHelloAck(ack));
            return true;
        }
        info.battleId = h.battleId;
        info.userId = h.userId;
        info.gameId = h.gameId;
        info.deviceId = h.deviceId;
        info.loginToken = h.loginToken;
        info.nickname = h.nickname;
        info.width = h.width;
        info.height = h.height;
        info.bitrate = h.bitrate;
        info.fps = h.fps;
        info.udp = h.udp;
        info.clientType = h.clientType;
        info.apiMajor = h.apiMajor;
        info.apiMinor = h.apiMinor;
        info.gameArgs = h.gameArgs;
        info.clientTag = h.clientTag;
        if (!table.HasRoom()) {
            ack.result = gs::kRefused;
            ack.reason = gs::kReasonServerFull;
            conn->CloseAfterFlush(gs::EncodeHelloAck(ack));
            return true;
        }
        const int32_t reason = handler->OnAuthorize(info);
        if (reason != 0) {
            ack.result = gs::kRefused;
            ack.reason = reason;
            conn->CloseAfterFlush(gs::EncodeHelloAck(ack));
            return true;
        }
        uint64_t token = 0;
        const bool admitted = table.Admit(id, info, [&](Session& s) {
            // Under the table's lock, which also guards tokens.
            do {
                token = rng();
            } while (token == 0 || tokens.count(token));
            s.token = token;
            s.ready = !h.udp;
            tokens[token] = id;
        });
        if (!admitted) return false;
        ack.token = token;
        ack.udpPort = h.udp ? port : 0;
        conn->HandshakeDone();
        conn->Send(gs::EncodeHelloAck(ack));
        if (!h.udp) handler->OnSessionReady(id);
        return true;
    }

    bool OnFrame(GsSessionId id, uint16_t type, const uint8_t* p, size_t n) {
        std::shared_ptr<net::FramedConnection> conn;
        bool accepted;
        if (!table.Look(id, &conn, &accepted)) return false;
        if (!accepted) return type == gs::kHello && OnHello(id, conn, p, n);
        GsInputEvent e;
        int32_t v[4];
        switch (type) {
            case gs::kPing: {
                uint64_t t;
                if (!gs::DecodeU64(p, n, &t)) return false;
                conn->Send(gs::EncodeU64(gs::kPong, t));
                return true;
            }
            case gs::kBye:
                conn->Close();
                return true;
            case gs::kSetAvc: {
                bool a, vi, c;
                if (!gs::DecodeAvc(p, n, &a, &vi, &c)) return false;
                handler->OnAvc(id, a, vi, c);
                return true;
            }
            case gs::kSetBitrate:
                if (!gs::DecodeInts(p, n, v, 1)) return false;
                handler->OnBitrate(id, std::clamp<int32_t>(v[0], 64, 100000));
                return true;
            case gs::kKeyframeRequest: {
                if (n < 4) return false;
                const auto now = std::chrono::steady_clock::now();
                int pass = table.With(id, -1, [&](Session& s) {
                    if (now - s.lastKeyRequest < kKeyRequestSpacing) return 0;
                    s.lastKeyRequest = now;
                    return 1;
                });
                if (pass < 0) return false;
                if (pass) handler->OnKeyFrameRequest(id);
                return true;
            }
            case gs::kPad: {
                gs::Pad pad;
                if (!gs::DecodePadBody(p, n, &pad)) return false;
                e.kind = GsInputEvent::Pad;
                e.padIndex = pad.index;
                e.padSequence = pad.seq;
                e.pad = pad.pad;
                break;
            }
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
        handler->OnInput(id, e);
        return true;
    }

    // Sends one media unit on the session's transport; false when it cannot.
    bool SendMedia(GsSessionId id, bool video, const uint8_t* data, size_t len, bool key,
                   uint64_t captureUs) {
        if (!data || len == 0 || len > gs::kMaxMediaUnit) return false;
        net::ServerThread::Call call(thread);
        if (!call.ok()) return false;
        std::shared_ptr<net::FramedConnection> conn;
        uint32_t frameId;
        bool viaUdp;
        {
            std::lock_guard<std::mutex> lock(table.Mutex());
            Session* found = table.Get(id);
            if (!found || !found->ready) return false;
            Session& s = *found;
            frameId = video ? s.videoFrameId++ : s.audioFrameId++;
            viaUdp = s.info.udp;
            conn = s.conn;
        }
        if (!viaUdp) {
            gs::MediaUnit u;
            u.frameId = frameId;
            u.key = key;
            u.captureUs = captureUs;
            u.data = data;
            u.len = len;
            return conn->Send(gs::EncodeMedia(video ? gs::kVideo : gs::kAudio, u));
        }
        // Fragment here; the datagrams go out on the network thread, which owns the socket.
        std::vector<std::vector<uint8_t>> datagrams;
        asio::ip::udp::endpoint to;
        {
            std::lock_guard<std::mutex> lock(table.Mutex());
            Session* found = table.Get(id);
            if (!found || !found->udpPeer) return false;
            Session& s = *found;
            to = *s.udpPeer;
            gs::FragmentFrame(video ? gs::kUdpVideo : gs::kUdpAudio, s.token, &s.udpSeq, frameId,
                              key, captureUs, data, len,
                              [&](std::vector<uint8_t> d) { datagrams.push_back(std::move(d)); });
        }
        asio::post(thread.io(), [this, to, ds = std::move(datagrams)] { SendDatagrams(to, ds); });
        return true;
    }

    bool SendControl(GsSessionId id, std::vector<uint8_t> frame, bool closeAfter) {
        net::ServerThread::Call call(thread);
        if (!call.ok()) return false;
        const std::shared_ptr<net::FramedConnection> conn = table.Find(id, true);
        if (!conn) return false;
        if (closeAfter) {
            conn->CloseAfterFlush(std::move(frame));
            return true;
        }
        return conn->Send(std::move(frame));
    }
};

GsServer::GsServer() : impl_(std::make_unique<Impl>()) {}

GsServer::~GsServer() {
    Stop();
}

bool GsServer::Start(const Options& options, I_GsServerHandler* handler) {
    Impl& d = *impl_;
    if (!handler) return false;
    asio::error_code ec;
    const auto addr = asio::ip::make_address(options.host, ec);
    if (ec || !d.thread.Create()) return false;
    d.handler = handler;
    d.options = options;
    d.table.SetBounds(options.maxSessions, options.maxPending);
    // TCP and UDP share the number; with an ephemeral port, retry until both are free.
    for (int attempt = 0; attempt < 32; ++attempt) {
        d.acceptor = std::make_unique<asio::ip::tcp::acceptor>(d.thread.io());
        d.udp = std::make_unique<asio::ip::udp::socket>(d.thread.io());
        const asio::ip::tcp::endpoint ep(addr, options.port);
        ec.clear();
        net::OpenListener(*d.acceptor, ep, ec);
        if (ec) break;
        const uint16_t p = d.acceptor->local_endpoint().port();
        const asio::ip::udp::endpoint uep(addr, p);
        d.udp->open(uep.protocol(), ec);
        if (!ec) d.udp->bind(uep, ec);
        if (!ec) {
            d.port = p;
            break;
        }
        if (options.port != 0) break;
    }
    if (ec || d.port == 0) {
        d.udp.reset();
        d.acceptor.reset();
        d.thread.Discard();
        return false;
    }
    asio::error_code ignored;
    d.udp->set_option(asio::socket_base::send_buffer_size(kSocketBuffer), ignored);
    d.udp->set_option(asio::socket_base::receive_buffer_size(kSocketBuffer), ignored);
    d.acceptBackoff = std::make_unique<asio::steady_timer>(d.thread.io());
    d.Accept();
    d.ReceiveUdp();
    d.thread.Run();
    return true;
}

void GsServer::Stop() {
    Impl& d = *impl_;
    d.thread.Stop([&d] {
        d.table.Clear();
        {
            std::lock_guard<std::mutex> lock(d.table.Mutex());
            d.tokens.clear();
        }
        d.udp.reset();
        d.acceptBackoff.reset();
        d.acceptor.reset();
        d.port = 0;
    });
}

uint16_t GsServer::Port() const {
    return impl_->port;
}

bool GsServer::SendVideo(GsSessionId session, const uint8_t* data, size_t len, bool keyFrame,
                         uint64_t captureUs) {
    return impl_->SendMedia(session, true, data, len, keyFrame, captureUs);
}

bool GsServer::SendAudio(GsSessionId session, const uint8_t* data, size_t len, uint64_t captureUs) {
    return impl_->SendMedia(session, false, data, len, false, captureUs);
}

bool GsServer::SendCountdown(GsSessionId session, int32_t start, int32_t count, int32_t redAt) {
    return impl_->SendControl(session, gs::EncodeInts(gs::kCountdown, {start, count, redAt}),
                               false);
}

bool GsServer::SendRejected(GsSessionId session, int32_t reason) {
    return impl_->SendControl(session, gs::EncodeInts(gs::kRejected, {reason}), true);
}

bool GsServer::SendEnded(GsSessionId session, int32_t reason) {
    return impl_->SendControl(session, gs::EncodeInts(gs::kEnded, {reason}), true);
}

bool GsServer::Close(GsSessionId session) {
    net::ServerThread::Call call(impl_->thread);
    if (!call.ok()) return false;
    const std::shared_ptr<net::FramedConnection> conn = impl_->table.Find(session, true);
    if (!conn) return false;
    conn->Close();
    return true;
}

std::vector<GsFighterInfo> GsServer::Sessions() const {
    return impl_->table.AcceptedInfos();
}

void GsServer::SetDatagramFilter(DatagramFilter filter) {
    std::lock_guard<std::mutex> lock(impl_->filterMu);
    impl_->filter = std::move(filter);
}

}  // namespace Ostrel::server
