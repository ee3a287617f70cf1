#include "AlsConnect.h"

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "als/AlsCodec.h"
#include "net/Dial.h"
#include "net/FramedConnection.h"
#include "net/IoThread.h"

namespace Ostrel {

namespace {
constexpr int kSwitchWaitMs = 2000;
constexpr size_t kClientQueueLimit = 256 * 1024;
}  // namespace

// Teardown order (Stop): cut the notify off under cbMutex (waits for a call in flight), close
// the link, stop and join the network thread, then drop the connection objects.
struct AlsConnect::Impl {
    std::mutex lifeMutex;               // serialises Start and Stop; guards io, pingMs, idleMs
    std::unique_ptr<net::IoThread> io;  // lifeMutex
    int pingMs = 5000;                  // lifeMutex
    int idleMs = 15000;                 // lifeMutex

    std::mutex mu;                                // guards everything down to the condition
    std::shared_ptr<net::FramedConnection> conn;  // mu
    enum class StartState { Idle, Pending, Done } startState = StartState::Idle;  // mu
    int startResult = ALS_ERR_UNREACHABLE;                                        // mu
    bool linkClosed = true;                                                       // mu
    uint32_t nextRequest = 1;                                                     // mu
    std::map<uint32_t, int> switchResults;  // mu: answers by request id
    std::condition_variable cv;             // signals changes of the members above

    std::atomic<bool> up{false};

    std::mutex cbMutex;  // held around every notify call; Stop takes it to cut the notify
    I_AlsNotify* notify = nullptr;  // cbMutex
    bool cbEnabled = false;         // cbMutex

    // Network-thread state.
    std::unique_ptr<asio::steady_timer> pingTimer;      // io thread
    std::unique_ptr<asio::steady_timer> startTimer;     // io thread
    std::unique_ptr<asio::ip::tcp::resolver> resolver;  // io thread
    bool helloDone = false;                             // io thread

    std::atomic<std::thread::id> netThread{};  // id of the running network thread

    bool OnNetThread() const { return netThread.load() == std::this_thread::get_id(); }

    void Deliver(MSG_DATA_TYPE type, const void* data) {
        std::lock_guard<std::mutex> lock(cbMutex);
        if (cbEnabled && notify) notify->OnPostMessage(type, data);
    }

    void FinishStart(int result) {
        std::lock_guard<std::mutex> lock(mu);
        if (startState != StartState::Pending) return;
        startState = StartState::Done;
        startResult = result;
        cv.notify_all();
    }

    void OnClosed() {
        up = false;
        if (pingTimer) pingTimer->cancel();
        if (startTimer) startTimer->cancel();
        FinishStart(ALS_ERR_UNREACHABLE);
        std::lock_guard<std::mutex> lock(mu);
        linkClosed = true;
        cv.notify_all();
    }

    void SchedulePing(int intervalMs) {
        pingTimer->expires_after(std::chrono::milliseconds(intervalMs));
        pingTimer->async_wait([this, intervalMs](const asio::error_code& ec) {
            if (ec || !up) return;
            std::shared_ptr<net::FramedConnection> c;
            {
                std::lock_guard<std::mutex> lock(mu);
                c = conn;
            }
            if (c) c->Send(als::EncodePing(als::kPing, net::SteadyMicros()));
            SchedulePing(intervalMs);
        });
    }

    bool OnFrame(uint16_t type, const uint8_t* p, size_t n, int intervalMs) {
        if (!helloDone) {
            if (type != als::kHelloAck) return false;
            als::HelloAck ack;
            if (!als::DecodeHelloAck(p, n, &ack)) return false;
            helloDone = true;
            if (ack.result != als::kHelloAccepted) {
                FinishStart(ack.result == als::kHelloBadVersion ? ALS_ERR_VERSION
                                                                : ALS_ERR_REFUSED);
                return false;
            }
            startTimer->cancel();
            up = true;
            SchedulePing(intervalMs);
            FinishStart(ALS_OK);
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
                std::lock_guard<std::mutex> lock(mu);
                if (conn) conn->Close();
                return true;
            }
            case als::kSwitchArenaAck: {
                als::SwitchArenaAck ack;
                if (!als::DecodeSwitchArenaAck(p, n, &ack)) return false;
                {
                    std::lock_guard<std::mutex> lock(mu);
                    switchResults[ack.requestId] = ack.result.code;
                    // Keep the map small when answers come after their waiter gave up.
                    while (switchResults.size() > 16) switchResults.erase(switchResults.begin());
                    cv.notify_all();
                }
                if (ack.result.code != 0) Deliver(ALS_NOTIFY_SWITCH_FAILED, &ack.result);
                return true;
            }
            case als::kNotify: {
                als::Notification m;
                if (!als::DecodeNotification(p, n, &m)) return false;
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

    // Holds mu while using the link so that Stop cannot free it meanwhile (Send only posts).
    int SendRequest(std::vector<uint8_t> frame) {
        std::lock_guard<std::mutex> lock(mu);
        if (!up || !conn) return ALS_ERR_LINK_DOWN;
        return conn->Send(std::move(frame)) ? ALS_OK : ALS_ERR_LINK_DOWN;
    }

    int StopLocked(bool graceful, int timeoutMs);
};

AlsConnect::AlsConnect() : impl_(std::make_unique<Impl>()) {}

AlsConnect::~AlsConnect() {
    Stop(false, 0);
}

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
    d.StopLocked(false, 0);
    if (desc.host.empty() || desc.port == 0 || timeoutMs < 1 || timeoutMs > 60000)
        return ALS_ERR_ARGS;

    {
        std::lock_guard<std::mutex> lock(d.cbMutex);
        d.notify = notify;
        d.cbEnabled = true;
    }
    {
        std::lock_guard<std::mutex> lock(d.mu);
        d.startState = Impl::StartState::Pending;
        d.startResult = ALS_ERR_UNREACHABLE;
        d.linkClosed = false;
        d.switchResults.clear();
    }
    d.helloDone = false;
    d.io = std::make_unique<net::IoThread>();
    asio::io_context& io = d.io->io();
    d.pingTimer = std::make_unique<asio::steady_timer>(io);
    d.startTimer = std::make_unique<asio::steady_timer>(io);
    d.resolver = std::make_unique<asio::ip::tcp::resolver>(io);

    als::Hello hello;
    hello.userId = desc.userId;
    hello.nickname = desc.nickname;
    hello.deviceId = desc.deviceId;
    hello.loginToken = desc.loginToken;
    hello.clientVersion = desc.clientVersion;
    const net::FrameLimits limits{als::kMaxPayload, kClientQueueLimit, d.idleMs};
    const int pingMs = d.pingMs;

    net::DialHandlers h;
    h.onSession = [&d](const std::shared_ptr<net::FramedConnection>& c) {
        std::lock_guard<std::mutex> lock(d.mu);
        d.conn = c;
    };
    h.onFrame = [&d, pingMs](uint16_t t, const uint8_t* p, size_t n) {
        return d.OnFrame(t, p, n, pingMs);
    };
    h.onClose = [&d](net::CloseReason) { d.OnClosed(); };
    h.onFailed = [&d] { d.FinishStart(ALS_ERR_UNREACHABLE); };
    net::Dial(io, *d.startTimer, *d.resolver,
              {desc.host, desc.port, timeoutMs, limits, als::EncodeHello(hello)}, std::move(h));
    asio::post(io, [&d] { d.netThread = std::this_thread::get_id(); });
    d.io->Start();

    int result;
    {
        std::unique_lock<std::mutex> lock(d.mu);
        // The start timer ends the attempt on the network thread; the margin only covers a
        // thread that could not run at all.
        d.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs + 500),
                      [&d] { return d.startState == Impl::StartState::Done; });
        result = d.startState == Impl::StartState::Done ? d.startResult : ALS_ERR_UNREACHABLE;
    }
    if (result != ALS_OK) d.StopLocked(false, 0);
    return result;
}

int AlsConnect::Impl::StopLocked(bool graceful, int timeoutMs) {
    if (!io) return 0;
    const bool wasUp = up.load();
    std::shared_ptr<net::FramedConnection> c;
    {
        std::lock_guard<std::mutex> lock(mu);
        c = conn;
    }
    if (graceful && wasUp && c && timeoutMs > 0) {
        c->CloseAfterFlush(als::EncodeEmpty(als::kBye));
        std::unique_lock<std::mutex> lock(mu);
        cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return linkClosed; });
    }
    if (OnNetThread()) {
        // Inside a notify call (which holds cbMutex): cut the notify off and drop the link; the
        // thread is joined by the next Start or the destructor.
        cbEnabled = false;
        up = false;
        if (c) c->Close();
        return wasUp ? 1 : 0;
    }
    {
        std::lock_guard<std::mutex> lock(cbMutex);
        cbEnabled = false;
        notify = nullptr;
    }
    up = false;
    c.reset();  // every link object must go before the io_context it lives on
    io->Stop();
    pingTimer.reset();
    startTimer.reset();
    resolver.reset();
    {
        std::lock_guard<std::mutex> lock(mu);
        conn.reset();
        linkClosed = true;
        if (startState == StartState::Pending) {
            startState = StartState::Done;
            startResult = ALS_ERR_UNREACHABLE;
        }
        cv.notify_all();
    }
    io.reset();
    netThread = std::thread::id();
    return wasUp ? 1 : 0;
}

int AlsConnect::Stop(bool graceful, int timeoutMs) {
    Impl& d = *impl_;
    if (d.OnNetThread()) return d.StopLocked(graceful, 0);
    std::lock_guard<std::mutex> life(d.lifeMutex);
    return d.StopLocked(graceful, timeoutMs);
}

int AlsConnect::SwitchArena(int arenaId) {
    Impl& d = *impl_;
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        id = d.nextRequest++;
    }
    const int sent = d.SendRequest(als::EncodeSwitchArena(id, arenaId));
    if (sent != ALS_OK) return sent;
    if (d.OnNetThread()) return ALS_ERR_TIMEOUT;
    std::unique_lock<std::mutex> lock(d.mu);
    const bool answered = d.cv.wait_for(lock, std::chrono::milliseconds(kSwitchWaitMs), [&] {
        return d.switchResults.count(id) != 0 || d.linkClosed;
    });
    auto it = d.switchResults.find(id);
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
    if (text.size() > als::kMaxShortText) return ALS_ERR_ARGS;
    als::CommentRequest c;
    c.value = value;
    c.type = static_cast<int32_t>(type);
    c.text = text;
    return impl_->SendRequest(als::EncodeComment(c));
}

}  // namespace Ostrel
