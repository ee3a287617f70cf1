// Loopback latency of the game stream. Each iteration is timed by hand (UseManualTime) from the
// send call to the moment the other side has the unit; p50/p99 counters come from the samples.
//   pad:   GsConnect::SendGamePadEvent -> I_GsServerHandler::OnInput
//   frame: GsServer::SendVideo -> I_VideoDecoder::Decode on the client's media thread
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "GsConnect.h"
#include "gs/GsCodec.h"
#include "gs/Reassembler.h"
#include "server/GsServer.h"

using namespace Ostrel;
using namespace Ostrel::server;

namespace {

using Clock = std::chrono::steady_clock;

// Counts arrivals; the benchmark thread waits for the next one.
class Arrivals {
public:
    // Count and time change under one lock, so a waiter sees a time that belongs to the count. The
    // notification comes after the unlock, so a woken thread does not run straight into a held
    // mutex.
    void Arrive() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            ++count_;
            at_ = Clock::now();
        }
        cv_.notify_all();
    }
    // Waits until more than `seen` arrivals; returns the time of the last one.
    bool WaitBeyond(uint64_t seen, Clock::time_point* at) {
        std::unique_lock<std::mutex> lock(mu_);
        // The predicate compares counts, so an arrival that came before the wait began is noticed
        // at once. After two seconds without one the result is false and *at is left untouched.
        if (!cv_.wait_for(lock, std::chrono::seconds(2), [&] { return count_ > seen; }))
            return false;
        *at = at_;
        return true;
    }
    // Read this before sending. If it were read afterwards, a fast arrival could already be
    // included and WaitBeyond would wait for one that does not come.
    uint64_t Count() {
        std::lock_guard<std::mutex> lock(mu_);
        return count_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t count_ = 0;
    Clock::time_point at_;
};

// Server side of the measurement: it turns the session and input callbacks into arrivals that the
// benchmark thread can wait for.
class Handler : public I_GsServerHandler {
public:
    int32_t OnAuthorize(const GsFighterInfo&) override { return 0; }
    void OnSessionReady(GsSessionId s) override {
        // Stored before ready.Arrive(), so whoever wakes from that wait finds the session id in
        // place.
        session = s;
        ready.Arrive();
    }
    void OnInput(GsSessionId, const GsInputEvent&) override { input.Arrive(); }
    void OnBitrate(GsSessionId, int32_t) override {}
    void OnKeyFrameRequest(GsSessionId) override {}
    void OnAvc(GsSessionId, bool, bool, bool) override {}
    void OnSessionClosed(GsSessionId) override {}
    std::atomic<GsSessionId> session{0};
    Arrivals ready, input;
};

// Stands at the end of the frame path and just counts units. It does not look at the bytes, so no
// decoding cost enters the latency and the payload may be arbitrary filler.
class CountingDecoder : public I_VideoDecoder {
public:
    bool IsValid() const override { return true; }
    bool SetConfig(const uint8_t*, size_t) override { return true; }
    bool Decode(const uint8_t*, size_t, int64_t, I_VideoRender*) override {
        units.Arrive();
        return true;
    }
    void Flush() override {}
    Arrivals units;
};

class NullNotify : public I_GsNotify {
public:
    void OnPostMessage(MSG_DATA_TYPE, const void*) override {}
    void OnSendMessage(MSG_DATA_TYPE, const void*) override {}
};

// One server and one client in the same process. Members are destroyed in reverse order, so the
// client goes before the notify and decoder objects it was given, and the server before its
// handler.
struct Session {
    Handler handler;
    GsServer server;
    CountingDecoder decoder;
    NullNotify notify;
    GsConnect client;

    // The server starts first because its port is needed for the description. True is returned
    // only after the server has reported the session ready, so the id in `handler` is usable from
    // then on.
    bool Open(bool udp) {
        if (!server.Start(GsServer::Options{}, &handler)) return false;
        client.ResetDevices(&decoder, GsConnect::ATTACH);
        GsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = server.Port();
        d.udpPort = udp ? server.Port() : 0;
        if (client.Start(d, &notify, 3000) == 0) return false;
        Clock::time_point t;
        // The handler is new with each Session, so 0 means waiting for its first ready call.
        return handler.ready.WaitBeyond(0, &t);
    }
};

// Sorts the caller's samples in place and picks by index: with 2000 samples p50 is us[1000] and
// p99 is us[1980]. No samples, as after a loss in the first iteration, means no counters.
void Percentiles(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["max_us"] = us.back();
}

void BM_PadToServer(benchmark::State& state) {
    Session s;
    if (!s.Open(state.range(0) != 0)) {
        state.SkipWithError("session did not open");
        return;
    }
    std::vector<double> us;
    GsConnect::XINPUT_GAMEPAD pad{};
    for (auto _ : state) {
        pad.wButtons ^= GsConnect::GAMEPAD_A;  // a new state each time
        // The count is taken before the clock and the send, so the lock it needs is not part of
        // the measured time.
        const uint64_t seen = s.handler.input.Count();
        const auto t0 = Clock::now();
        s.client.SendGamePadEvent(0, pad);
        Clock::time_point t1;
        if (!s.handler.input.WaitBeyond(seen, &t1)) {
            // An event that does not arrive within the wait ends the run with an error, as there
            // is no time to report for that iteration.
            state.SkipWithError("pad lost");
            break;
        }
        const double d = std::chrono::duration<double>(t1 - t0).count();
        // Manual time is given in seconds, while the samples for the percentiles are kept in
        // microseconds.
        state.SetIterationTime(d);
        us.push_back(d * 1e6);
    }
    Percentiles(state, us);
    s.client.Stop(false, 0);
}
// Runs twice, with udp 0 and udp 1, where 0 leaves the client's udpPort at 0. The iteration count
// is fixed, so the percentiles rest on 2000 samples unless the run stops early.
BENCHMARK(BM_PadToServer)->ArgName("udp")->Arg(0)->Arg(1)->UseManualTime()->Iterations(2000);

// Works like the pad benchmark in the other direction: the server sends, and the arrival is
// counted in the client's decoder. One frame is under way at a time, so this gives latency without
// queueing.
void BM_FrameToDecoder(benchmark::State& state) {
    Session s;
    if (!s.Open(state.range(0) != 0)) {
        state.SkipWithError("session did not open");
        return;
    }
    const size_t size = size_t(state.range(1));
    std::vector<uint8_t> unit(size, 0x5A);
    std::vector<double> us;
    uint32_t n = 0;
    for (auto _ : state) {
        const bool key = n++ == 0;  // then P frames: no loss on loopback, no key frame needed
        const uint64_t seen = s.decoder.units.Count();
        const auto t0 = Clock::now();
        // Uses the id that OnSessionReady stored; Open has already waited for it.
        s.server.SendVideo(s.handler.session, unit.data(), unit.size(), key,
                           GsServer::CaptureClockUs());
        Clock::time_point t1;
        if (!s.decoder.units.WaitBeyond(seen, &t1)) {
            state.SkipWithError("frame lost");
            break;
        }
        const double d = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(d);
        us.push_back(d * 1e6);
    }
    Percentiles(state, us);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    s.client.Stop(false, 0);
}
// 15 KB: a P frame of 720p at about 4 Mbit/s; 150 KB: a key frame.
BENCHMARK(BM_FrameToDecoder)
    ->ArgNames({"udp", "bytes"})
    ->Args({0, 15000})
    ->Args({1, 15000})
    ->Args({0, 150000})
    ->Args({1, 150000})
    ->UseManualTime()
    ->Iterations(1000);

// Measures splitting and rebuilding a frame in memory, with no sockets or threads, so it shows the
// processing share of the frame path.
void BM_FragmentAndReassemble(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    std::vector<uint8_t> frame(size, 0x33);
    std::vector<std::vector<uint8_t>> dgs;
    // These and the reassembler live across iterations: the sequence number runs on and each frame
    // gets a new id, as in a continuing stream.
    uint32_t seq = 0, id = 0;
    gs::Reassembler re;
    std::vector<gs::CompleteFrame> out;
    for (auto _ : state) {
        dgs.clear();
        gs::FragmentFrame(gs::kUdpVideo, 1, &seq, id++, false, 0, frame.data(), frame.size(),
                          [&](std::vector<uint8_t> d) { dgs.push_back(std::move(d)); });
        out.clear();
        for (const auto& d : dgs) {
            gs::Fragment f;
            gs::ParseFragment(d.data(), d.size(), &f);
            re.Add(f, 0, &out);
        }
        // Makes the result count as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
// The same two frame sizes as in BM_FrameToDecoder, so the figures can be set side by side.
BENCHMARK(BM_FragmentAndReassemble)->Arg(15000)->Arg(150000);

}  // namespace
