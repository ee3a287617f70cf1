// The chaos part of the soak run: at random times over the run, every fault the simulator's control
// interface can cause (nginx killed, publisher paused, game dropped, datagram loss) and the whole
// simulator restarted; for each, how long the client's picture was gone after the fault's end and
// whether the client's place in a queue survived. The simulator itself is restarted by the caller
// (it owns the process); everything else goes through the control interface.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace soak {

enum class FaultKind { NginxKilled, PublisherPaused, GameDropped, DatagramLoss, SimulatorRestarted };
const char* FaultName(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::NginxKilled;
    int64_t startUs = 0, endUs = 0;  // monotonic clock; end: when the cause is over (the outage's length)
    bool applied = false;            // the simulator took it (a fight to pause, a session to drop)
    std::string note;                // what was done, or why it did not apply
    // The client's queue place: waiting in a queue at the start, and found again after the end
    // (queued, or called to fight). A fight under way is not a place to keep: a fault may end it.
    bool queuedBefore = false, queueFound = false;
    int64_t queueBackUs = 0;
    // The picture: shown just before the fault, back after its end (0: never), the longest gap.
    bool pictureBefore = false;
    int64_t pictureBackUs = 0, longestGapUs = 0;
    // The road itself left the screen showing the picture after the fault began and before the
    // picture was back: the live screen (its exit, or into a fight), or the fight's game stream
    // ended (the fight over) under a fault that cannot end one. The absence is the road's.
    int64_t roadLeftUs = 0;
};

// Random times: the first fault after firstSeconds, then one every minGap..maxGap seconds; each
// round of five takes every kind once, in a shuffled order.
class ChaosPlan {
public:
    ChaosPlan(uint32_t seed, double firstSeconds, double minGap, double maxGap);
    double nextAt() const { return next_; }  // seconds since the start
    FaultKind take();                         // the kind due now; plans the next time
    int randomMs(int lo, int hi);

private:
    std::mt19937 rng_;
    std::vector<FaultKind> bag_;
    double next_, minGap_, maxGap_;
};

// The control interface of the simulator on this web port (loopback); false when it did not answer.
bool ControlPost(int webPort, const std::string& route, const std::string& json, int* status, std::string* body);
bool ControlGet(int webPort, const std::string& route, std::string* body);

// Starts a fault other than a restart: fills applied, note and endUs. simLog: the running
// simulator's log (the latest nginx's pid is there).
void Inject(Fault* f, int webPort, const std::string& simLog, std::mt19937* rng);

// Where this device's account stands, by the simulator's state.
enum class Place { None, Queued, Fighting };
Place PlaceOf(int webPort, const std::string& deviceId);

// Fills the picture fields of every fault from the presented times, the times the live screen was
// left and the times a game stream ended (all sorted; the latency log's pictures and its
// "live_leave" and "game_stop" marks). A dropped game or a restarted simulator ends a fight itself:
// for those a game stream's end is the fault's doing and is judged.
void JudgePictures(std::vector<Fault>* faults, const std::vector<int64_t>& presented,
                   const std::vector<int64_t>& liveLeft, const std::vector<int64_t>& gameStopped);

// The client's key-value store (SQLite kv table): key -> value as text; false when unreadable.
bool ReadStore(const std::string& path, std::vector<std::pair<std::string, std::string>>* out);

int64_t NowUs();

}  // namespace soak
