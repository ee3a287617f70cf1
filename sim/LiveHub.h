// The arena live server's logic, apart from its transport: which viewer watches which arena, what
// each request of a viewer does, and the fan-out of snapshots, updates, results and comments.
// The transport (the streaming library's server half) gives each connected viewer a ViewerLink.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Model.h"
#include "World.h"

namespace sim {

// One connected viewer's way back. send() may be called from any thread and must not block for
// long (queue and return); it is never called after the viewer has been detached.
class ViewerLink {
public:
    virtual ~ViewerLink() = default;
    virtual void send(const LiveMessage& message) = 0;
};

class LiveHub : public WorldListener {
public:
    explicit LiveHub(World& world);
    ~LiveHub() override;
    // The snapshot that answers a switch goes out this long after the switch was accepted, so that
    // it reaches the client after the acknowledgement (the client takes the arena as its own only
    // then). 0: at once, on the caller's thread.
    void setSnapshotDelayMs(int ms);
    void stop();  // ends the delayed-snapshot thread

    // A viewer whose login (account id and token) the transport has checked with checkLogin().
    bool checkLogin(int accountId, const std::string& token) const;
    int attach(std::shared_ptr<ViewerLink> link, int accountId);  // returns a handle > 0
    void detach(int handle);

    // Requests of a viewer; the answers go back through its link. A switch returns its code (0
    // accepted; the snapshot follows) and, when refused, the text; the transport acknowledges it.
    int switchArena(int handle, int arenaId, std::string* msg);
    void joinQueue(int handle);
    void leaveQueue(int handle);
    void support(int handle, int player);  // 1 P1, 2 P2
    void comment(int handle, int value, const std::string& text, int type);
    void quitArena(int handle);

    int viewerCount(int arenaId) const;
    int accountOf(int handle) const;  // 0 when unknown

    // WorldListener
    void arenaChanged(int arenaId) override;
    void arenaBroadcast(int arenaId, const LiveMessage& message) override;

private:
    struct Viewer {
        std::shared_ptr<ViewerLink> link;
        int accountId = 0;
        int arenaId = 0;  // 0: watching nothing
    };
    bool viewer(int handle, Viewer* out) const;
    static void result(ViewerLink& link, int type, int code, const std::string& text);

    void sendSnapshot(int handle, int arenaId);
    void delayedLoop();

    World& world_;
    mutable std::mutex mu_;            // guards viewers_ and nextHandle_
    std::map<int, Viewer> viewers_;
    int nextHandle_ = 1;

    struct Due {
        std::chrono::steady_clock::time_point at;
        int handle, arenaId;
    };
    std::mutex dueMu_;                 // guards due_, delayMs_, stopping_
    std::condition_variable dueCv_;
    std::vector<Due> due_;
    int delayMs_ = 0;
    bool stopping_ = false;
    std::thread dueThread_;
};

}  // namespace sim
