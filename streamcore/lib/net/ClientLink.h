// The client half's session lifecycle, the same for each protocol: a network thread of its own per
// session, the dial with the protocol's hello, a start that blocks until the protocol says its
// handshake ended (or the time-out passed), the notify cut off before anything is freed, a goodbye
// that waits for the link to close, and the stop that drops the link and joins the thread. What a
// protocol adds (its frames, timers, media threads) stays in its own state and comes in as
// handlers.
//
// Threading: Open, Dial, Run, WaitStarted and Shutdown belong to the owner, under its own life
// lock; Finish and Closed run on the network thread; the rest may be called from any thread.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Notify.h"
#include "net/Dial.h"
#include "net/FramedConnection.h"
#include "net/IoThread.h"

namespace Ostrel::net {

class ClientLink {
public:
    ClientLink() = default;
    ClientLink(const ClientLink&) = delete;
    ClientLink& operator=(const ClientLink&) = delete;

    // A session begins: a network thread (not running yet), the notify switched on. Returns the
    // io_context, for the protocol's own timers. failResult: what the start says until Finish.
    asio::io_context& Open(I_Notify* notify, int failResult);
    // Resolves, connects and sends the hello; handlers.onSession and onFailed are the link's.
    void Dial(DialRequest request, DialHandlers handlers);
    void Run();
    // Waits for Finish (the network thread's own time-out ends the attempt; the margin covers a
    // thread that could not run at all). The result of Finish, or the fail result.
    int WaitStarted(int timeoutMs);
    // A session was opened and not shut down yet (the owner's view).
    bool Active() const { return io_ != nullptr; }

    // Network thread: the handshake is over with this result; only the first call counts.
    void Finish(int result);
    // Network thread: the link closed. Wakes a start or a goodbye waiting for it.
    void Closed();

    std::shared_ptr<FramedConnection> Conn() const;
    // Runs fn on the network thread; false when no session is open.
    template <typename F>
    bool Post(F&& fn) {
        std::lock_guard<std::mutex> lock(mu_);
        if (!ioCtx_) return false;
        asio::post(*ioCtx_, std::forward<F>(fn));
        return true;
    }
    bool OnThread() const { return thread_.load() == std::this_thread::get_id(); }
    // Runs fn(connection) under the link's lock, so that a stop cannot free the link meanwhile
    // (a send only posts); false when there is no open link.
    template <typename F>
    bool WithConn(F&& fn) {
        std::lock_guard<std::mutex> lock(mu_);
        if (!conn_ || !ioCtx_) return false;
        return fn(*conn_);
    }

    // Calls the notify unless it was cut off; one call at a time.
    void Deliver(MSG_DATA_TYPE type, const void* data);
    // No notify call after this returns (it waits for one in flight). From the network thread it
    // is taken to be inside a notify call, which holds the gate already.
    void CutNotify();

    // Sends bye after what is queued, then waits at most timeoutMs for the link to close.
    void SayGoodbye(std::vector<uint8_t> bye, int timeoutMs);
    // Drops the link, stops and joins the network thread, then release() frees what the protocol
    // made on it, before the io_context goes. A start still waiting gets the fail result.
    void Shutdown(const std::function<void()>& release);

    // The lock of the link's own state below; a protocol may keep more under it and wait on cv().
    std::mutex& Mutex() const { return mu_; }
    std::condition_variable& Cv() { return cv_; }
    // True once the link is closed (or was never opened); with Mutex() held.
    bool LinkClosedLocked() const { return linkClosed_; }

private:
    enum class StartState { Idle, Pending, Done };

    std::unique_ptr<IoThread> io_;                    // the owner (under its life lock)
    std::unique_ptr<asio::steady_timer> startTimer_;  // network thread while it runs
    std::unique_ptr<asio::ip::tcp::resolver> resolver_;

    mutable std::mutex mu_;                    // guards the members down to cv_
    std::shared_ptr<FramedConnection> conn_;   // mu_
    asio::io_context* ioCtx_ = nullptr;        // mu_: where Post posts
    StartState startState_ = StartState::Idle;  // mu_
    int startResult_ = 0;                      // mu_
    int failResult_ = 0;                       // mu_
    bool linkClosed_ = true;                   // mu_
    std::condition_variable cv_;               // signals changes of the members above

    std::mutex notifyMu_;         // held around every notify call; CutNotify takes it
    I_Notify* notify_ = nullptr;  // notifyMu_
    bool notifyOn_ = false;       // notifyMu_

    std::atomic<std::thread::id> thread_{};  // the running network thread
};

}  // namespace Ostrel::net
