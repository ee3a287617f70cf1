/*
 * Keeps the table of connected viewers and routes between them and the World. A request looks its
 * viewer up by handle, works on a copy taken under mu_, calls the World with that lock released
 * and answers through the viewer's link. In the other direction, the World's listener calls fan a
 * message out to the viewers of one arena. The snapshot after a switch goes out at once or waits
 * in due_ for a second thread, guarded by dueMu_; no code here holds both mutexes at once.
 */
#include "LiveHub.h"

#include <vector>

#include "Log.h"

namespace sim {

LiveHub::LiveHub(World& world) : world_(world) {}

LiveHub::~LiveHub() { stop(); }

void LiveHub::setSnapshotDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(dueMu_);
    delayMs_ = ms;
    // The thread starts with the first positive delay and then stays until stop(). Setting the
    // delay back to 0 leaves it waiting, and entries already queued keep their old time.
    if (ms > 0 && !dueThread_.joinable() && !stopping_) dueThread_ = std::thread([this] { delayedLoop(); });
}

void LiveHub::stop() {
    {
        std::lock_guard<std::mutex> lock(dueMu_);
        stopping_ = true;
        // Snapshots still waiting are dropped, so the thread has nothing left to send when it
        // wakes.
        due_.clear();
    }
    dueCv_.notify_all();
    if (dueThread_.joinable()) dueThread_.join();
}

void LiveHub::delayedLoop() {
    std::unique_lock<std::mutex> lock(dueMu_);
    while (!stopping_) {
        if (due_.empty()) {
            dueCv_.wait(lock);
            continue;
        }
        auto next = due_.front().at;
        for (const Due& d : due_) next = std::min(next, d.at);
        // A wake-up before the deadline may mean a new entry that is due sooner (the delay can be
        // lowered between two switches), so the earliest time is worked out again. Only a
        // time-out, or stopping, goes on to the collection below.
        if (dueCv_.wait_until(lock, next) == std::cv_status::no_timeout && !stopping_) continue;
        auto now = std::chrono::steady_clock::now();
        std::vector<Due> ready;
        for (auto it = due_.begin(); it != due_.end();) {
            if (it->at <= now) {
                ready.push_back(*it);
                it = due_.erase(it);
            } else {
                ++it;
            }
        }
        // Sending takes mu_ and calls the World and the link, so it runs without dueMu_; a
        // switchArena() on another thread can queue its snapshot meanwhile.
        lock.unlock();
        for (const Due& d : ready) sendSnapshot(d.handle, d.arenaId);
        lock.lock();
    }
}

void LiveHub::sendSnapshot(int handle, int arenaId) {
    Viewer v;
    if (!viewer(handle, &v) || v.arenaId != arenaId) return;  // gone or moved on meanwhile
    result(*v.link, 1, 0, world_.arenaJson(arenaId));
}

bool LiveHub::checkLogin(int accountId, const std::string& token) const {
    Account acc;
    // An account that has never logged in has an empty token, so without the first test an empty
    // token would match it. Bots cannot log in at all.
    return !token.empty() && world_.account(accountId, &acc) && !acc.bot && acc.token == token;
}

int LiveHub::attach(std::shared_ptr<ViewerLink> link, int accountId) {
    std::lock_guard<std::mutex> lock(mu_);
    int h = nextHandle_++;
    viewers_[h] = Viewer{std::move(link), accountId, 0};
    return h;
}

void LiveHub::detach(int handle) {
    Viewer v;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = viewers_.find(handle);
        if (it == viewers_.end()) return;
        v = it->second;
        viewers_.erase(it);
    }
    // Called after mu_ is released: mu_ is not recursive, and a World that answers with
    // arenaChanged() or arenaBroadcast() on this thread would lock it again.
    if (v.arenaId) world_.viewerGone(v.accountId, v.arenaId);
}

bool LiveHub::viewer(int handle, Viewer* out) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = viewers_.find(handle);
    if (it == viewers_.end()) return false;
    *out = it->second;
    return true;
}

void LiveHub::result(ViewerLink& link, int type, int code, const std::string& text) {
    LiveMessage m;
    m.type = type;
    m.a = code;
    m.text = text;
    link.send(m);
}

int LiveHub::switchArena(int handle, int arenaId, std::string* msg) {
    Viewer v;
    if (!viewer(handle, &v)) {
        *msg = "not logged in";
        return 1;
    }
    // The World decides first; on a refusal the viewer stays in the arena it was watching, with
    // nothing changed here.
    int code = world_.switchArena(v.accountId, arenaId, msg);
    if (code != 0) return code;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Looked up again because the viewer may have been detached while the World was asked. The
        // new arena must be stored before the snapshot is sent, as sendSnapshot() skips a viewer
        // whose arena differs.
        auto it = viewers_.find(handle);
        if (it == viewers_.end()) return 1;
        it->second.arenaId = arenaId;
    }
    // Leaving the previous arena takes the viewer out of its queue.
    if (v.arenaId && v.arenaId != arenaId) world_.viewerGone(v.accountId, v.arenaId);
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(dueMu_);
        delay = delayMs_;
        if (delay > 0 && due_.size() < 100000)
            due_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), handle, arenaId});
    }
    if (delay > 0)
        dueCv_.notify_all();
    else
        sendSnapshot(handle, arenaId);
    msg->clear();
    return 0;
}

void LiveHub::joinQueue(int handle) {
    Viewer v;
    if (!viewer(handle, &v)) return;
    std::string msg;
    // The comma expression sets the text and yields code 1, so a viewer without an arena gets the
    // same kind of refusal as one the World turns down: message 4 with code and text, against an
    // empty message 3 on success.
    int code = v.arenaId ? world_.joinQueue(v.accountId, v.arenaId, &msg) : (msg = "no arena chosen", 1);
    if (code == 0) {
        LiveMessage m;
        m.type = 3;
        v.link->send(m);
    } else {
        result(*v.link, 4, code, msg);
    }
}

void LiveHub::leaveQueue(int handle) {
    Viewer v;
    if (!viewer(handle, &v)) return;
    std::string msg;
    // Same pattern as joinQueue(), with 5 for success and 6 for a refusal.
    int code = v.arenaId ? world_.leaveQueue(v.accountId, v.arenaId, &msg) : (msg = "no arena chosen", 1);
    if (code == 0) {
        LiveMessage m;
        m.type = 5;
        v.link->send(m);
    } else {
        result(*v.link, 6, code, msg);
    }
}

void LiveHub::support(int handle, int player) {
    Viewer v;
    if (!viewer(handle, &v)) return;
    std::string msg;
    // The client numbers the fighters as the screens do: 1 is P1, 2 is P2.
    int code = v.arenaId ? world_.support(v.accountId, v.arenaId, player - 1, &msg) : (msg = "no arena chosen", 1);
    result(*v.link, code == 0 ? 7 : 8, code, msg);
}

void LiveHub::comment(int handle, int value, const std::string& text, int type) {
    Viewer v;
    if (!viewer(handle, &v) || !v.arenaId || text.empty()) return;
    world_.comment(v.accountId, v.arenaId, value, text, type);
}

void LiveHub::quitArena(int handle) {
    Viewer v;
    if (!viewer(handle, &v) || !v.arenaId) return;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = viewers_.find(handle);
        // Cleared before the World is told, so that a broadcast caused by the departure no longer
        // goes to this viewer. The viewer stays attached and can switch to another arena later.
        if (it != viewers_.end()) it->second.arenaId = 0;
    }
    world_.viewerGone(v.accountId, v.arenaId);
}

int LiveHub::accountOf(int handle) const {
    Viewer v;
    return viewer(handle, &v) ? v.accountId : 0;
}

int LiveHub::viewerCount(int arenaId) const {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const auto& kv : viewers_)
        if (kv.second.arenaId == arenaId) ++n;
    return n;
}

void LiveHub::arenaChanged(int arenaId) {
    LiveMessage m;
    m.type = 9;
    m.text = world_.arenaJson(arenaId);
    arenaBroadcast(arenaId, m);
}

void LiveHub::arenaBroadcast(int arenaId, const LiveMessage& message) {
    // Copy the links out so that sending happens without the lock (a link may queue and wake a thread).
    std::vector<std::pair<int, std::shared_ptr<ViewerLink>>> targets;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& kv : viewers_)
            if (kv.second.arenaId == arenaId) targets.emplace_back(kv.second.accountId, kv.second.link);
    }
    // For example, with a = 7, each connection of account 7 watching the arena gets the gold copy
    // and the others get the comment as it came. Both copies carry a = 0, so the sender's account
    // id does not reach the links.
    if (message.type == 12 && message.a > 0) {
        // A viewer's own comment: the sender's copy comes first (kind 1) and in gold.
        LiveMessage own = message;
        for (Comment& c : own.comments) c.kind = 1, c.colour = 0xffd700;
        own.a = 0;
        LiveMessage others = message;
        others.a = 0;
        for (auto& t : targets) t.second->send(t.first == message.a ? own : others);
        return;
    }
    for (auto& t : targets) t.second->send(message);
}

}  // namespace sim
