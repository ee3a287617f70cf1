/*
 * Connects the streaming server's sessions to the LiveHub. OnHello() checks the login, attaches a
 * link for the session and stores the hub's handle in handles_; later callbacks translate the
 * session into that handle and pass the request on. Answers return through AlsLink, which turns
 * each LiveMessage into a notification. handles_ is shared under mu_, and an entry's removal, by
 * OnSessionClosed() or stop(), is what leads to the hub's detach().
 */
#include "LiveServer.h"

#include "LiveHub.h"
#include "Log.h"
#include "World.h"

namespace sim {

namespace {

using Ostrel::server::AlsNotification;
using Ostrel::server::AlsSessionId;

// One viewer's way back: its messages become notifications of its session.
class AlsLink : public ViewerLink {
public:
    AlsLink(Ostrel::server::AlsServer& server, AlsSessionId session) : server_(server), session_(session) {}
    void send(const LiveMessage& m) override {
        switch (m.type) {
        case 3:
        case 5: server_.Push(session_, AlsNotification::Empty(m.type)); break;
        case 9:
        case 10: server_.Push(session_, AlsNotification::Text(m.type, m.text)); break;
        case 11: server_.Push(session_, AlsNotification::SupportUpdate(m.a, m.text, m.b)); break;
        case 12: {
            std::vector<Ostrel::als_comment_t> list;
            for (const Comment& c : m.comments) {
                // One notification carries at most 256 comments, each cut to 1024 bytes; comments
                // beyond that are left out.
                if (list.size() >= 256) break;
                Ostrel::als_comment_t k;
                k.kind = c.kind;
                k.value = c.value;
                k.colour = c.colour;
                k.text = c.text.substr(0, 1024);
                list.push_back(std::move(k));
            }
            server_.Push(session_, AlsNotification::Comments(std::move(list)));
            break;
        }
        default:
            // Types 3 and 5 were taken above, so 1, 2, 4, 6, 7 and 8 arrive here as code plus
            // text. A type outside the known ones is ignored.
            if (m.type >= 1 && m.type <= 8) server_.Push(session_, AlsNotification::Result(m.type, m.a, m.text));
        }
    }

private:
    Ostrel::server::AlsServer& server_;
    AlsSessionId session_;
};

}  // namespace

LiveServer::LiveServer(World& world, LiveHub& hub) : world_(world), hub_(hub) {}

LiveServer::~LiveServer() { stop(); }

bool LiveServer::start(const std::string& host, int port, std::string* error) {
    Ostrel::server::AlsServer::Options o;
    o.host = host;
    o.port = static_cast<uint16_t>(port);
    if (!server_.Start(o, this)) {
        *error = "the arena live server cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    return true;
}

void LiveServer::stop() {
    server_.Stop();
    std::map<AlsSessionId, int> left;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Swapping empties the map under the lock, and the detaching then runs without it. A
        // second stop(), such as the destructor's, finds no handles left to detach.
        left.swap(handles_);
    }
    for (auto& kv : left) hub_.detach(kv.second);
}

int LiveServer::port() const { return server_.Port(); }

size_t LiveServer::sessionCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return handles_.size();
}

int LiveServer::dropAccount(int accountId) {
    std::vector<AlsSessionId> sessions;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // mu_ is held while accountOf() takes the hub's own lock, so the hub must not call into
        // this class with its lock held.
        for (const auto& kv : handles_)
            if (hub_.accountOf(kv.second) == accountId) sessions.push_back(kv.first);
    }
    int n = 0;
    // Closed only after mu_ is released, since OnSessionClosed() takes it too. Sessions for which
    // Close() reports false are not counted.
    for (AlsSessionId s : sessions) n += server_.Close(s, 1) ? 1 : 0;
    return n;
}

int LiveServer::handle(AlsSessionId session) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = handles_.find(session);
    // 0 can stand for "unknown session" because the hub numbers its handles from 1.
    return it == handles_.end() ? 0 : it->second;
}

int LiveServer::OnHello(const Ostrel::server::AlsClientInfo& who, std::string* refusalText) {
    Account acc;
    // A valid token is not enough: the account it belongs to must also be the one the client
    // claims to be. A non-zero return refuses the session.
    if (!world_.checkToken(who.deviceId, who.loginToken, &acc) || acc.id != who.userId) {
        *refusalText = "unknown login";
        logLine("live server: refused %s (user %d)", who.peer.c_str(), who.userId);
        return 1;
    }
    int h = hub_.attach(std::make_shared<AlsLink>(server_, who.session), acc.id);
    {
        std::lock_guard<std::mutex> lock(mu_);
        handles_[who.session] = h;
    }
    logLine("live server: user %d connected from %s", acc.id, who.peer.c_str());
    return 0;
}

Ostrel::als_result_t LiveServer::OnSwitchArena(AlsSessionId session, int32_t arenaId) {
    Ostrel::als_result_t r;
    int h = handle(session);
    if (!h) {
        r.code = 1;
        r.text = "not logged in";
        return r;
    }
    // Accepted: the hub sends the snapshot (notification 1) shortly after this acknowledgement.
    // Refused: the server half turns the code into notification 2.
    r.code = hub_.switchArena(h, arenaId, &r.text);
    return r;
}

void LiveServer::OnJoinQueue(AlsSessionId session) {
    // With no handle the request is dropped silently; otherwise the outcome goes back through the
    // link, as there is no return value to carry it.
    if (int h = handle(session)) hub_.joinQueue(h);
}

void LiveServer::OnLeaveQueue(AlsSessionId session) {
    if (int h = handle(session)) hub_.leaveQueue(h);
}

void LiveServer::OnQuitArena(AlsSessionId session) {
    if (int h = handle(session)) hub_.quitArena(h);
}

void LiveServer::OnSupport(AlsSessionId session, int32_t playerIndex) {
    if (int h = handle(session)) hub_.support(h, playerIndex);
}

void LiveServer::OnComment(AlsSessionId session, int32_t value, int32_t type, const std::string& text) {
    // The hub takes text before type, the reverse of this callback's order.
    if (int h = handle(session)) hub_.comment(h, value, text, type);
}

void LiveServer::OnSessionClosed(AlsSessionId session) {
    int h = 0;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = handles_.find(session);
        // A session that stop() has already taken out ends here, so its handle is not detached
        // twice.
        if (it == handles_.end()) return;
        h = it->second;
        handles_.erase(it);
    }
    hub_.detach(h);
}

}  // namespace sim
