/*
 * Client end of a framed session protocol: Start dials the host, sends a hello and blocks until
 * the reply has been handled, after which requests go out as frames and the server's notifications
 * come back through the notify object. Calling threads and the network thread share the atomic up,
 * and the answers and request ids kept under the link's mutex. Start and Stop exclude each other
 * through lifeMutex, except for a Stop made on the network thread, which skips the lock.
 * SwitchArena waits for an answer matched by request id; the other requests return as soon as the
 * connection has taken the frame.
 */
#include "AlsConnect.h"

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "als/AlsCodec.h"
#include "net/ClientLink.h"

namespace Ostrel {

namespace {
// Upper bound for the wait in SwitchArena. An answer that comes later is still stored in
// switchResults, where trimming or the next Start removes it.
constexpr int kSwitchWaitMs = 2000;
constexpr size_t kClientQueueLimit = 256 * 1024;
}  // namespace

// Teardown order (Stop): cut the notify off (waits for a call in flight), then the link's shutdown
// (net/ClientLink.h) drops the link, joins the network thread and frees the timers on it.
struct AlsConnect::Impl {
    std::mutex lifeMutex;  // serialises Start and Stop; guards the link's session, pingMs, idleMs
    int pingMs = 5000;     // lifeMutex
    int idleMs = 15000;    // lifeMutex
    net::ClientLink link;  // guards itself

    // Start clears switchResults but leaves this counter alone, so ids run on from one session to
    // the next.
    uint32_t nextRequest = 1;               // link.Mutex()
    std::map<uint32_t, int> switchResults;  // link.Mutex(): answers by request id, signalled on link.Cv()

    std::atomic<bool> up{false};

    // Network-thread state.
    std::unique_ptr<asio::steady_timer> pingTimer;  // io thread
    bool helloDone = false;                         // io thread

    void Deliver(MSG_DATA_TYPE type, const void* data) { link.Deliver(type, data); }

    void OnClosed() {
        up = false;
        if (pingTimer) pingTimer->cancel();
        link.Closed();
    }

    // A one-shot timer that its own handler arms again, so the chain ends the first time the
    // handler sees an error or a link that is down. The interval travels in the capture and stays
    // fixed for the session.
    void SchedulePing(int intervalMs) {
        pingTimer->expires_after(std::chrono::milliseconds(intervalMs));
        pingTimer->async_wait([this, intervalMs](const asio::error_code& ec) {
            // asio may have queued this handler as a success just before cancel() was called, so
            // ec alone does not show that the link has ended; up covers that case.
            if (ec || !up) return;
            if (auto c = link.Conn()) c->Send(als::EncodePing(als::kPing, net::SteadyMicros()));
            SchedulePing(intervalMs);
        });
    }

    // False reports a frame that is malformed, of an unknown type or out of order. The first frame
    // has to be the hello's answer; a second answer falls through to the default case. A refused
    // hello also ends in false, once its result is stored.
    bool OnFrame(uint16_t type, const uint8_t* p, size_t n, int intervalMs) {
        if (!helloDone) {
            if (type != als::kHelloAck) return false;
            als::HelloAck ack;
            if (!als::DecodeHelloAck(p, n, &ack)) return false;
            helloDone = true;
            if (ack.result != als::kHelloAccepted) {
                link.Finish(ack.result == als::kHelloBadVersion ? ALS_ERR_VERSION : ALS_ERR_REFUSED);
                return false;
            }
            // Set before Finish, so that a caller whose Start returns ALS_OK can send at once:
            // SendRequest turns requests away while up is false.
            up = true;
            SchedulePing(intervalMs);
            link.Finish(ALS_OK);
            return true;
        }
        switch (type) {
            case als::kPong: {
                uint64_t t;
                return als::DecodePing(p, n, &t);
            }
            case als::kServerBye: {
                int32_t reason;
                if (!als::DecodeInt(p, n, &reason)) return false;
                if (auto c = link.Conn()) c->Close();
                return true;
            }
            case als::kSwitchArenaAck: {
                als::SwitchArenaAck ack;
                if (!als::DecodeSwitchArenaAck(p, n, &ack)) return false;
                {
                    // The waiter in SwitchArena tests the map under this same mutex, so an answer
                    // cannot slip in between its test and its sleep.
                    std::lock_guard<std::mutex> lock(link.Mutex());
                    // The map is ordered by id, so the trimming below drops the lowest one first:
                    // with ids 1 to 17 stored, 1 goes and 16 entries stay.
                    switchResults[ack.requestId] = ack.result.code;
                    // Keep the map small when answers come after their waiter gave up.
                    while (switchResults.size() > 16) switchResults.erase(switchResults.begin());
                    link.Cv().notify_all();
                }
                // A failure is reported here as well as through SwitchArena's return value. The
                // lock's block has ended by now, because a notify handler may call SwitchArena,
                // which takes the same mutex.
                if (ack.result.code != 0) Deliver(ALS_NOTIFY_SWITCH_FAILED, &ack.result);
                return true;
            }
            case als::kNotify: {
                als::Notification m;
                if (!als::DecodeNotification(p, n, &m)) return false;
                // Each type is paired with the one part of m that it carries; 3 and 5 carry none.
                // m is a local, so these pointers end with this case.
                switch (m.type) {
                    case 1:
                    case 2:
                    case 4:
                    case 6:
                    case 7:
                    case 8:
                        Deliver(m.type, &m.result);
                        break;
                    case 3:
                    case 5:
                        Deliver(m.type, nullptr);
                        break;
                    case 9:
                    case 10:
                        Deliver(m.type, &m.text);
                        break;
                    case 11:
                        Deliver(m.type, &m.support);
                        break;
                    case 12:
                        Deliver(m.type, &m.comments);
                        break;
                    default:
                        break;  // a newer server's type: skipped
                }
                return true;
            }
            default:
                return false;
        }
    }

    // ALS_OK means that the connection took the frame, not that the server acted on it. The link
    // can drop right after the test of up, so the outcome of the send counts too.
    int SendRequest(std::vector<uint8_t> frame) {
        if (!up) return ALS_ERR_LINK_DOWN;
        const bool sent = link.WithConn([&](net::FramedConnection& c) { return c.Send(std::move(frame)); });
        return sent ? ALS_OK : ALS_ERR_LINK_DOWN;
    }

    int StopLocked(bool graceful, int timeoutMs);
};

AlsConnect::AlsConnect() : impl_(std::make_unique<Impl>()) {}

AlsConnect::~AlsConnect() {
    Stop(false, 0);
}

// Zero or a negative value keeps the current setting: (0, 30000) leaves the ping at 5000 ms and
// sets the idle limit to 30000 ms. Start reads both, so a running session is not affected, and the
// call waits while a Start is in progress.
void AlsConnect::SetKeepAlive(int pingIntervalMs, int idleTimeoutMs) {
    std::lock_guard<std::mutex> lock(impl_->lifeMutex);
    if (pingIntervalMs > 0) impl_->pingMs = pingIntervalMs;
    if (idleTimeoutMs > 0) impl_->idleMs = idleTimeoutMs;
}

bool AlsConnect::IsConnected() const {
    return impl_->up.load();
}

int AlsConnect::Start(Description desc, I_AlsNotify* notify, int timeoutMs) {
    Impl& d = *impl_;
    std::lock_guard<std::mutex> life(d.lifeMutex);
    // The old session ends before the arguments are checked, so a call that returns ALS_ERR_ARGS
    // has still disconnected it.
    d.StopLocked(false, 0);
    if (desc.host.empty() || desc.port == 0 || timeoutMs < 1 || timeoutMs > 60000)
        return ALS_ERR_ARGS;

    asio::io_context& io = d.link.Open(notify, ALS_ERR_UNREACHABLE);
    {
        std::lock_guard<std::mutex> lock(d.link.Mutex());
        d.switchResults.clear();
    }
    // This flag and the timer belong to the network thread; they are set here before link.Run().
    d.helloDone = false;
    d.pingTimer = std::make_unique<asio::steady_timer>(io);

    als::Hello hello;
    hello.userId = desc.userId;
    hello.nickname = desc.nickname;
    hello.deviceId = desc.deviceId;
    hello.loginToken = desc.loginToken;
    hello.clientVersion = desc.clientVersion;
    const net::FrameLimits limits{als::kMaxPayload, kClientQueueLimit, d.idleMs};
    // Copied so that the network thread does not read a field guarded by lifeMutex.
    const int pingMs = d.pingMs;

    net::DialHandlers h;
    h.onFrame = [&d, pingMs](uint16_t t, const uint8_t* p, size_t n) {
        return d.OnFrame(t, p, n, pingMs);
    };
    h.onClose = [&d](net::CloseReason) { d.OnClosed(); };
    d.link.Dial({desc.host, desc.port, timeoutMs, limits, als::EncodeHello(hello)}, std::move(h));
    d.link.Run();
    const int result = d.link.WaitStarted(timeoutMs);
    // Not Stop(), which would lock lifeMutex a second time on this thread.
    if (result != ALS_OK) d.StopLocked(false, 0);
    return result;
}

// Returns 1 if an accepted session was ended, else 0. The caller holds lifeMutex unless it is on
// the network thread. wasUp is read first because the teardown clears up.
int AlsConnect::Impl::StopLocked(bool graceful, int timeoutMs) {
    if (!link.Active()) return 0;
    const bool wasUp = up.load();
    if (graceful && wasUp) link.SayGoodbye(als::EncodeEmpty(als::kBye), timeoutMs);
    link.CutNotify();
    if (link.OnThread()) {
        // Inside a notify call: drop the link; the thread is joined by the next Start or the
        // destructor.
        up = false;
        if (auto c = link.Conn()) c->Close();
        return wasUp ? 1 : 0;
    }
    up = false;
    link.Shutdown([this] { pingTimer.reset(); });
    return wasUp ? 1 : 0;
}

int AlsConnect::Stop(bool graceful, int timeoutMs) {
    Impl& d = *impl_;
    // No lifeMutex here: another thread may hold it in Stop while it waits for this very thread to
    // finish. The timeout becomes 0 for the same reason, since this thread must not wait for
    // itself.
    if (d.link.OnThread()) return d.StopLocked(graceful, 0);
    std::lock_guard<std::mutex> life(d.lifeMutex);
    return d.StopLocked(graceful, timeoutMs);
}

int AlsConnect::SwitchArena(int arenaId) {
    Impl& d = *impl_;
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(d.link.Mutex());
        id = d.nextRequest++;
    }
    const int sent = d.SendRequest(als::EncodeSwitchArena(id, arenaId));
    if (sent != ALS_OK) return sent;
    // Waiting here would block the thread that has to read the answer. The request has been sent
    // all the same, and a failure will arrive as ALS_NOTIFY_SWITCH_FAILED.
    if (d.link.OnThread()) return ALS_ERR_TIMEOUT;
    std::unique_lock<std::mutex> lock(d.link.Mutex());
    const bool answered = d.link.Cv().wait_for(lock, std::chrono::milliseconds(kSwitchWaitMs), [&] {
        return d.switchResults.count(id) != 0 || d.link.LinkClosedLocked();
    });
    auto it = d.switchResults.find(id);
    // Looked up before the link's state is considered, so an answer that came just before the link
    // closed is still returned. Without an entry, a true answered can only mean a closed link.
    if (it != d.switchResults.end()) {
        const int code = it->second;
        d.switchResults.erase(it);
        return code;
    }
    return answered ? ALS_ERR_LINK_DOWN : ALS_ERR_TIMEOUT;
}

int AlsConnect::JoinQueue() {
    return impl_->SendRequest(als::EncodeEmpty(als::kJoinQueue));
}

int AlsConnect::LeaveQueue() {
    return impl_->SendRequest(als::EncodeEmpty(als::kLeaveQueue));
}

int AlsConnect::QuitArena() {
    return impl_->SendRequest(als::EncodeEmpty(als::kQuitArena));
}

int AlsConnect::Support(int playerIndex) {
    return impl_->SendRequest(als::EncodeInt(als::kSupport, playerIndex));
}

int AlsConnect::Comment(int value, const std::string& text, ENUM_ALS_COMMENT_TYPE type) {
    // The limit counts bytes, not characters, and a text of exactly kMaxShortText bytes passes. It
    // is tested before the link, so an overlong text gives ALS_ERR_ARGS even when disconnected.
    if (text.size() > als::kMaxShortText) return ALS_ERR_ARGS;
    als::CommentRequest c;
    c.value = value;
    c.type = static_cast<int32_t>(type);
    c.text = text;
    return impl_->SendRequest(als::EncodeComment(c));
}

}  // namespace Ostrel
