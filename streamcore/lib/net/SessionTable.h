// What the live server and the game server do alike with their connections (docs/protocols/als.md
// and gs.md, "Limits"): the table of sessions with its two bounds (accepted sessions, and
// connections still in their handshake, the oldest of which is closed for one more), one HELLO a
// connection, the accept loop that fills the table, and the stop that refuses API calls while the
// network thread is joined. What a protocol adds to a session stays in its own Session record.
//
// Session must have: std::shared_ptr<FramedConnection> conn; an info with `session` and `peer`;
// bool helloSeen, accepted, evicted.
#pragma once

#include <asio.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "net/FramedConnection.h"
#include "net/IoThread.h"
#include "net/Listener.h"

namespace Ostrel::net {

template <typename Id, typename Session>
class SessionTable {
public:
    using Info = decltype(Session::info);

    void SetBounds(size_t maxSessions, size_t maxPending) {
        std::lock_guard<std::mutex> lock(mu_);
        maxSessions_ = maxSessions;
        maxPending_ = maxPending;
    }

    // Room for one more accepted session.
    bool HasRoom() const {
        std::lock_guard<std::mutex> lock(mu_);
        return accepted_ < maxSessions_;
    }

    // A new connection in its handshake. *evicted: the oldest one in its handshake, given up to
    // make room (close it outside the lock), or null.
    Id Add(const std::shared_ptr<FramedConnection>& conn, std::shared_ptr<FramedConnection>* evicted) {
        std::lock_guard<std::mutex> lock(mu_);
        if (!pending_.empty() && pending_.size() >= maxPending_) {
            Session& oldest = sessions_[*pending_.begin()];
            oldest.evicted = true;
            *evicted = oldest.conn;
            pending_.erase(pending_.begin());
        }
        const Id id = nextId_++;
        Session& s = sessions_[id];
        s.conn = conn;
        s.info.session = id;
        s.info.peer = conn->PeerAddress();
        pending_.insert(id);
        return id;
    }

    // The connection and whether its session was accepted; false when the session is gone.
    bool Look(Id id, std::shared_ptr<FramedConnection>* conn, bool* accepted) const {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = sessions_.find(id);
        if (it == sessions_.end()) return false;
        *conn = it->second.conn;
        *accepted = it->second.accepted;
        return true;
    }

    // The connection's first HELLO: its info so far. False for a second one, an evicted
    // connection or one that is gone.
    bool TakeHello(Id id, Info* info) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = sessions_.find(id);
        if (it == sessions_.end() || it->second.helloSeen || it->second.evicted) return false;
        it->second.helloSeen = true;
        *info = it->second.info;
        return true;
    }

    // The HELLO was accepted: the session counts as accepted with this info; more(session) runs
    // under the table's lock. False when the session is gone or was evicted meanwhile.
    template <typename More>
    bool Admit(Id id, const Info& info, More&& more) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = sessions_.find(id);
        if (it == sessions_.end() || it->second.evicted) return false;
        it->second.info = info;
        it->second.accepted = true;
        ++accepted_;
        pending_.erase(id);
        more(it->second);
        return true;
    }

    // The connection closed: forgets the session (last(session) runs under the lock first).
    // True when it had been accepted.
    template <typename Last>
    bool Remove(Id id, Last&& last) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = sessions_.find(id);
        if (it == sessions_.end()) return false;
        const bool accepted = it->second.accepted;
        if (accepted) --accepted_;
        pending_.erase(id);
        last(it->second);
        sessions_.erase(it);
        return accepted;
    }

    std::shared_ptr<FramedConnection> Find(Id id, bool acceptedOnly) const {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = sessions_.find(id);
        if (it == sessions_.end() || (acceptedOnly && !it->second.accepted)) return nullptr;
        return it->second.conn;
    }

    std::vector<std::shared_ptr<FramedConnection>> AcceptedConnections() const {
        std::vector<std::shared_ptr<FramedConnection>> out;
        std::lock_guard<std::mutex> lock(mu_);
        for (auto& [id, s] : sessions_)
            if (s.accepted) out.push_back(s.conn);
        return out;
    }

    std::vector<Info> AcceptedInfos() const {
        std::vector<Info> out;
        std::lock_guard<std::mutex> lock(mu_);
        for (auto& [id, s] : sessions_)
            if (s.accepted) out.push_back(s.info);
        return out;
    }

    // Runs fn(session) under the lock when the session exists; its result, or fallback.
    template <typename R, typename F>
    R With(Id id, R fallback, F&& fn) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = sessions_.find(id);
        return it == sessions_.end() ? fallback : fn(it->second);
    }

    // For what a protocol keeps beside the table under the same lock.
    std::mutex& Mutex() const { return mu_; }
    // The session of id, or null; only with Mutex() held.
    Session* Get(Id id) {
        auto it = sessions_.find(id);
        return it == sessions_.end() ? nullptr : &it->second;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mu_);
        sessions_.clear();
        pending_.clear();
        accepted_ = 0;
    }

private:
    mutable std::mutex mu_;          // guards everything below
    std::map<Id, Session> sessions_;  // mu_
    std::set<Id> pending_;            // mu_: sessions in their handshake, oldest first
    size_t accepted_ = 0;             // mu_: sessions whose HELLO was accepted
    size_t maxSessions_ = 0;          // mu_
    size_t maxPending_ = 0;           // mu_
    Id nextId_ = 1;                   // mu_
};

// Accepts connections into the table until the io_context stops: each one starts framed, with
// its frames and its close handed to the server by session id.
template <typename Id, typename Session, typename OnFrame, typename OnClosed>
void AcceptSessions(asio::ip::tcp::acceptor& acceptor, asio::steady_timer& backoff, const FrameLimits& limits,
                    SessionTable<Id, Session>& table, OnFrame onFrame, OnClosed onClosed) {
    AcceptFramed(
        acceptor, backoff, limits, [&table] { return table.HasRoom(); },
        [&table, onFrame, onClosed](std::shared_ptr<FramedConnection> conn) {
            std::shared_ptr<FramedConnection> evicted;
            const Id id = table.Add(conn, &evicted);
            if (evicted) evicted->Close();
            conn->Start([onFrame, id](uint16_t t, const uint8_t* p, size_t n) { return onFrame(id, t, p, n); },
                        [onClosed, id](CloseReason) { onClosed(id); });
        });
}

// The network thread of a server and the guard of its API calls. Teardown order (Stop): refuse
// new calls, join the thread without holding the API lock, then free. A handler on the thread may
// be waiting for an application lock held by a thread that is itself waiting in an API call;
// joining under the API lock would deadlock the three of them.
class ServerThread {
public:
    // A new thread, not running yet; false when one exists.
    bool Create() {
        std::lock_guard<std::mutex> api(apiMu_);
        if (io_) return false;
        io_ = std::make_unique<IoThread>();
        return true;
    }
    asio::io_context& io() { return io_->io(); }
    void Run() { io_->Start(); }
    // Drops a thread that never ran (a failed start).
    void Discard() {
        std::lock_guard<std::mutex> api(apiMu_);
        io_.reset();
    }

    // Held by an API call while it uses the server's links; ok() is false while stopped or stopping.
    class Call {
    public:
        explicit Call(ServerThread& t) : lock_(t.apiMu_), ok_(t.io_ && !t.stopping_) {}
        bool ok() const { return ok_; }

    private:
        std::lock_guard<std::mutex> lock_;
        bool ok_;
    };

    // Joins the thread, then runs release (free what lived on it) under the API lock.
    void Stop(const std::function<void()>& release) {
        std::lock_guard<std::mutex> serial(stopMu_);
        {
            std::lock_guard<std::mutex> api(apiMu_);
            if (!io_) return;
            stopping_ = true;
        }
        io_->Stop();
        std::lock_guard<std::mutex> api(apiMu_);
        release();
        io_.reset();
        stopping_ = false;
    }

private:
    std::mutex stopMu_;             // serialises Stop
    std::mutex apiMu_;              // held by API calls while they use a link, and by Stop
    bool stopping_ = false;         // apiMu_
    std::unique_ptr<IoThread> io_;  // apiMu_ for changes; the owner's thread uses it between Start and Stop
};

}  // namespace Ostrel::net
