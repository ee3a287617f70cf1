// Load figures of the simulator on loopback:
//  1. one arena with 200 viewers connected through the streaming library's AlsConnect: the time
//     from a change of the arena's state to its receipt by the last viewer (median, p99);
//  2. the simulator's CPU while one arena's fight is rendered, encoded and published to nginx.
// Usage: sim_load_bench [viewers=200] [rounds=200] [cpu_seconds=10]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AlsConnect.h"
#include "AlsRecords.h"
#include "ArenaRoom.h"
#include "NginxRunner.h"
#include "Simulator.h"
#include "World.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts, per round, the viewers that saw the marker, and the time of the last one.
struct Round {
    std::mutex mu;
    std::condition_variable cv;
    std::string marker;  // guarded by mu
    int seen = 0;
    // Reset to the clock's epoch for each round, so that any receipt time is later.
    Clock::time_point last;
};

// One connected viewer. Its callback looks for the round's marker in each text message and reports
// the first match to the shared Round, on which main waits.
class Viewer : public Ostrel::I_AlsNotify {
public:
    explicit Viewer(Round& r) : round_(r) {}
    void OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) override {
        if (type != 9 || !data) return;
        const std::string& text = *static_cast<const std::string*>(data);
        // Read before the lock is taken, so that queueing behind other viewers for the mutex does
        // not count as latency.
        auto now = Clock::now();
        std::lock_guard<std::mutex> lock(round_.mu);
        // Counts a viewer once per round, even if several messages carry the marker. Nothing
        // matches before the first round, while the marker is still empty.
        if (round_.marker.empty() || text.find(round_.marker) == std::string::npos || seenMarker_ == round_.marker) return;
        seenMarker_ = round_.marker;
        ++round_.seen;
        // Viewers may get the lock in another order than they took their times, hence the maximum
        // and not simply the latest writer.
        round_.last = std::max(round_.last, now);
        round_.cv.notify_all();
    }
    void OnSendMessage(Ostrel::MSG_DATA_TYPE, const void*) override {}
    Ostrel::AlsConnect conn;

private:
    Round& round_;
    std::string seenMarker_;  // guarded by round_.mu
};

// User plus system time of all threads of this process; child processes are not included in
// RUSAGE_SELF.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    const int viewers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const int cpuSecs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;

    // 1. Fan-out latency.
    sim::Options o;
    o.webPort = o.alsPort = o.gsTcpPort = o.rtmpPort = 0;
    o.bots = 0;
    o.game = false;
    o.rtmp = false;
    sim::Simulator s(o);
    std::string error;
    if (!s.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    // Declared before the viewers, which hold a reference to it, so it is destroyed after them.
    Round round;
    std::vector<std::unique_ptr<Viewer>> vs;
    // All viewers must be connected before measuring: a round completes only when the count
    // reaches this number, so one failed connection ends the run.
    for (int i = 0; i < viewers; ++i) {
        int id = s.world().createAccount("viewer" + std::to_string(i), false);
        sim::Account acc;
        s.world().account(id, &acc);
        auto v = std::make_unique<Viewer>(round);
        Ostrel::AlsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = static_cast<uint16_t>(s.endpoints().als);
        d.userId = id;
        d.deviceId = acc.deviceId;
        d.loginToken = acc.token;
        if (v->conn.Start(d, v.get(), 3000) != 0 || v->conn.SwitchArena(101) != 0) {
            std::fprintf(stderr, "viewer %d could not connect\n", i);
            return 1;
        }
        vs.push_back(std::move(v));
    }
    std::vector<int> markers;
    // Created ahead of the timed loop to keep account creation out of the latencies. Each round
    // gets its own account, so its marker differs from the earlier ones.
    for (int i = 0; i < rounds; ++i) markers.push_back(s.world().createAccount("m" + std::to_string(i), false));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the switch snapshots are out

    std::vector<double> latencies;
    int incomplete = 0;
    for (int i = 0; i < rounds; ++i) {
        {
            std::lock_guard<std::mutex> lock(round.mu);
            // The closing comma keeps id 12 from matching inside 123. The marker is set before the
            // queue changes, or a fast viewer's receipt would go uncounted.
            round.marker = "\"account_id\":" + std::to_string(markers[i]) + ",";
            round.seen = 0;
            round.last = Clock::time_point();
        }
        auto t0 = Clock::now();
        s.world().setQueue(101, {markers[i]});
        std::unique_lock<std::mutex> lock(round.mu);
        // The predicate is also checked before sleeping, so receipts that arrived before this wait
        // are not lost. A round that times out adds no latency, and its late messages no longer
        // match once the next marker is set.
        if (!round.cv.wait_for(lock, std::chrono::seconds(5), [&] { return round.seen >= viewers; })) {
            ++incomplete;
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(round.last - t0).count());
    }
    std::printf("live fan-out: %d viewers, %d changes: last viewer's receipt median %.2f ms, p99 %.2f ms, max %.2f ms",
                viewers, rounds, percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0));
    if (incomplete) std::printf(" (%d changes not seen by everyone within 5 s)", incomplete);
    std::printf("\n");
    // Every connection is stopped before the first Viewer is destroyed, since the connections were
    // given pointers to the viewers as their callbacks.
    for (auto& v : vs) v->conn.Stop(false, 0);
    vs.clear();
    s.stop();

    // 2. CPU of one fight, rendered, encoded (x264 ultrafast, 4 threads, 1 s GOP, AAC) and published.
    const std::string module = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
    if (!sim::nginxAvailable("nginx", module)) {
        std::printf("fight CPU: skipped (needs nginx with the RTMP module)\n");
        return 0;
    }
    sim::NginxRunner nginx;
    if (!nginx.start("nginx", module, "127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "nginx: %s\n", error.c_str());
        return 1;
    }
    // A world of its own, separate from the stopped simulator's, so the viewers' accounts and
    // queue changes play no part here.
    sim::World world;
    sim::RoomSettings rs;
    rs.rtmpUrl = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live/arena101";
    rs.countdownSeconds = 0;
    rs.roundSeconds = 3600;
    sim::ArenaRoom room(world, 101, rs);
    int a = world.createAccount("A", true), b = world.createAccount("B", true);
    std::string msg;
    world.joinQueue(a, 101, &msg);
    world.joinQueue(b, 101, &msg);
    sim::Arena arena;
    // Read after both fighters have joined, because the battle handed to the room comes from this
    // copy.
    world.arena(101, &arena);
    room.battleStarted(arena.battle);
    room.start();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the publisher is connected
    double c0 = cpuSeconds();
    // Baselines taken after the start-up pause; subtracting them leaves only what happened during
    // the measured interval.
    int64_t f0 = room.framesRun(), b0 = room.rtmpBytes();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(cpuSecs));
    // The measured time is the divisor, not cpuSecs, because a sleep may last longer than asked.
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = cpuSeconds() - c0;
    int64_t frames = room.framesRun() - f0, bytes = room.rtmpBytes() - b0;
    room.stop();
    nginx.stop();
    // CPU time is summed over threads, so the figure can exceed 100 %: 15 CPU seconds in 10 s
    // print as 150 %. Likewise 2,500,000 bytes in 10 s print as 2000 kbit/s.
    std::printf("fight CPU: %.1f %% of one core over %.1f s (%.1f frames/s, %.0f kbit/s published)\n",
                100.0 * cpu / wall, wall, double(frames) / wall, double(bytes) * 8 / 1000 / wall);
    return 0;
}
