// Scheduler: timer timing (interval, repeat, delay, one-shot), order within a frame, changes from
// inside callbacks, pausing, and the main-thread queue under many producer threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Scheduler.h"

using engine::kRepeatForever;
using engine::Scheduler;

namespace {

// Neither 1/30 nor 0.1 is exact in binary, so three frames only roughly equal a 0.1 second
// interval. The frame numbers expected below are therefore sensitive to how the scheduler adds up
// time and compares it.
constexpr float kFrame = 1.0f / 30;

struct TimerCase {
    const char* name;
    float interval;
    // Counts the calls after the first one: 0 fires once, and 1 fires twice, as in frames 3 and 6
    // of "RepeatOnce".
    unsigned int repeat;
    // Takes the place of the first interval instead of adding to it. With a delay of 0.2 and an
    // interval of 0.1 the first call comes in frame 6, not 9, and the next ones in frames 9 and
    // 12.
    float delay;
    int frames;
    std::vector<int> expectedFrames;  // 1-based frames in which the timer fires
};

class SchedulerTimingTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(SchedulerTimingTest, FiresOnTheExpectedFrames) {
    const TimerCase& c = GetParam();
    Scheduler scheduler;
    // Serves only as an address: the scheduler uses the pointer together with the key to identify
    // a timer, and the value is not used.
    int target = 0;
    int frame = 0;
    std::vector<int> fired;
    scheduler.schedule([&](float) { fired.push_back(frame); }, &target, c.interval, c.repeat, c.delay,
                       false, "t");
    // The counter is declared outside the loop because the callback captures it by reference and
    // records the frame in which it runs.
    for (frame = 1; frame <= c.frames; ++frame) scheduler.update(kFrame);
    EXPECT_EQ(fired, c.expectedFrames);
    // A timer with a finite repeat count is gone once it has fired its last time.
    bool finite = c.repeat != kRepeatForever;
    // For a finite timer still being scheduled must match having calls left: "RepeatOnce" has
    // fired 2 times, 2 < 1 + 1 is false, so it has to be gone. Endless timers are settled first,
    // so the sum is only formed for finite counts.
    EXPECT_EQ(scheduler.isScheduled("t", &target), !finite || fired.size() < c.repeat + 1u);
}

// Each case runs past its last expected call, so an extra one would be caught. "OneSecondNoDrift"
// needs three full seconds, because rounding errors that add up could push a later call to frame
// 61 or 91.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerTimingTest,
    ::testing::Values(TimerCase{"EveryFrame", 0, kRepeatForever, 0, 4, {1, 2, 3, 4}},
                      TimerCase{"Interval", 0.1f, kRepeatForever, 0, 10, {3, 6, 9}},
                      TimerCase{"OneSecondNoDrift", 1.0f, kRepeatForever, 0, 91, {30, 60, 90}},
                      TimerCase{"RepeatOnce", 0.1f, 1, 0, 12, {3, 6}},
                      TimerCase{"OneShotAfterDelay", 0, 0, 0.2f, 12, {6}},
                      TimerCase{"DelayThenInterval", 0.1f, 2, 0.2f, 15, {6, 9, 12}}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

TEST(Scheduler, OneShotHelperFiresOnceAndPassesElapsedTime) {
    Scheduler scheduler;
    int target = 0;
    std::vector<float> dts;
    scheduler.scheduleOnce([&](float dt) { dts.push_back(dt); }, &target, 0.5f, "once");
    // Covers 3 seconds, time for six calls if the timer wrongly repeated.
    for (int i = 0; i < 30; ++i) scheduler.update(0.1f);
    ASSERT_EQ(dts.size(), 1u);
    // The callback is given the time since scheduling, 0.5, and not the 0.1 of the frame in which
    // it fires.
    EXPECT_NEAR(dts[0], 0.5f, 1e-4);
    EXPECT_FALSE(scheduler.isScheduled("once", &target));
}

TEST(Scheduler, UpdatesRunByPriorityBeforeTimersInSchedulingOrder) {
    Scheduler scheduler;
    int a = 0, b = 0, c = 0;
    std::vector<std::string> calls;
    scheduler.schedule([&](float) { calls.push_back("timerB"); }, &b, 0, false, "x");
    scheduler.schedule([&](float) { calls.push_back("timerA"); }, &a, 0, false, "x");
    scheduler.scheduleUpdate([&](float) { calls.push_back("update5"); }, &c, 5, false);
    scheduler.scheduleUpdate([&](float) { calls.push_back("update-1"); }, &a, -1, false);
    scheduler.scheduleUpdate([&](float) { calls.push_back("update5late"); }, &b, 5, false);
    // Queued last but expected first: a frame empties the queue, then runs updates from the lowest
    // priority up, with ties in scheduling order, and only then the timers.
    scheduler.performFunctionInMainThread([&] { calls.push_back("queued"); });
    scheduler.update(kFrame);
    // "timerB" stays ahead of "timerA" although the update on a runs before the one on b: update
    // priorities do not affect the order of timers.
    EXPECT_EQ(calls, (std::vector<std::string>{"queued", "update-1", "update5", "update5late", "timerB",
                                               "timerA"}));
}

TEST(Scheduler, SameKeyOnDifferentTargetsIsIndependent) {
    Scheduler scheduler;
    int a = 0, b = 0;
    int fired = 0;
    scheduler.schedule([&](float) { ++fired; }, &a, 0, false, "k");
    scheduler.schedule([&](float) { ++fired; }, &b, 0, false, "k");
    // Removal needs both key and target; the timer of the same name on b must survive and account
    // for the single call.
    scheduler.unschedule("k", &a);
    EXPECT_FALSE(scheduler.isScheduled("k", &a));
    EXPECT_TRUE(scheduler.isScheduled("k", &b));
    scheduler.update(kFrame);
    EXPECT_EQ(fired, 1);
}

TEST(Scheduler, SchedulingAnExistingKeyOnlyChangesItsInterval) {
    Scheduler scheduler;
    int target = 0;
    std::vector<std::string> fired;
    scheduler.schedule([&](float) { fired.push_back("first"); }, &target, 1.0f, false, "k");
    // The new interval is taken but the new callback is dropped. After three frames, about 0.1
    // seconds, it is "first" that fires; at the old interval of one second nothing would have
    // fired yet.
    scheduler.schedule([&](float) { fired.push_back("second"); }, &target, 0.1f, false, "k");
    for (int i = 0; i < 3; ++i) scheduler.update(kFrame);
    EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
}

TEST(Scheduler, UnscheduleFromInsideCallbacks) {
    Scheduler scheduler;
    int target = 0;
    std::vector<std::string> calls;
    // "self" removes itself; "killer" removes "victim", which comes later in the same frame.
    scheduler.schedule(
        [&](float) {
            calls.push_back("self");
            // Removes the timer whose callback is still running, so the scheduler must not destroy
            // that function or lose its place in the list before the call returns.
            scheduler.unschedule("self", &target);
        },
        &target, 0, false, "self");
    scheduler.schedule(
        [&](float) {
            calls.push_back("killer");
            // Works on a timer whose turn is still to come in this frame, so the loop has to
            // notice removals as it goes. In the second frame the victim is already gone, and the
            // repeated request must do no harm.
            scheduler.unschedule("victim", &target);
        },
        &target, 0, false, "killer");
    scheduler.schedule([&](float) { calls.push_back("victim"); }, &target, 0, false, "victim");
    scheduler.update(kFrame);
    scheduler.update(kFrame);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "killer", "killer"}));
    EXPECT_FALSE(scheduler.isScheduled("self", &target));
    EXPECT_FALSE(scheduler.isScheduled("victim", &target));
}

TEST(Scheduler, TimerAddedOrReaddedInsideACallbackStartsNextFrame) {
    Scheduler scheduler;
    int target = 0;
    std::vector<std::string> calls;
    scheduler.scheduleOnce(
        [&](float) {
            calls.push_back("once");
            // Re-arming the same name from its own last call must work.
            scheduler.scheduleOnce([&](float) { calls.push_back("again"); }, &target, 0, "once");
            scheduler.schedule([&](float) { calls.push_back("new"); }, &target, 0, false, "new");
        },
        &target, 0, "once");
    scheduler.update(kFrame);
    // Both new timers have no interval and would be due at once, so the frame must not go on to
    // entries added while it runs.
    EXPECT_EQ(calls, (std::vector<std::string>{"once"}));
    scheduler.update(kFrame);
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "again", "new"}));
}

TEST(Scheduler, UnscheduleAllForTargetFromInsideItsUpdate) {
    Scheduler scheduler;
    int target = 0;
    int timerCalls = 0, updateCalls = 0;
    scheduler.schedule([&](float) { ++timerCalls; }, &target, 0, false, "t");
    scheduler.scheduleUpdate(
        [&](float) {
            ++updateCalls;
            // Updates run before timers, so clearing the target here also cancels the timer that
            // was due later in this same frame, and it never gets a call.
            scheduler.unscheduleAllForTarget(&target);
        },
        &target, 0, false);
    scheduler.update(kFrame);
    scheduler.update(kFrame);
    EXPECT_EQ(updateCalls, 1);
    EXPECT_EQ(timerCalls, 0);
}

TEST(Scheduler, PausedTargetKeepsItsTimersAndTimeStandsStill) {
    Scheduler scheduler;
    int target = 0;
    int fired = 0;
    // Scheduled already paused: the true argument holds the timer back until resumeTarget.
    scheduler.schedule([&](float) { ++fired; }, &target, 0.1f, true, "t");
    // Ten frames are about 0.33 seconds, enough for three calls if time were counted during the
    // pause.
    for (int i = 0; i < 10; ++i) scheduler.update(kFrame);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(scheduler.isScheduled("t", &target));
    scheduler.resumeTarget(&target);
    // A full interval is needed after resuming: three frames give one call, with nothing carried
    // over from the pause.
    for (int i = 0; i < 3; ++i) scheduler.update(kFrame);
    EXPECT_EQ(fired, 1);
    scheduler.pauseTarget(&target);
    for (int i = 0; i < 6; ++i) scheduler.update(kFrame);
    EXPECT_EQ(fired, 1);
}

TEST(SchedulerMainThreadQueue, ManyProducersKeepOrderAndLoseNothing) {
    Scheduler scheduler;
    constexpr int kProducers = 8;
    constexpr int kItems = 2000;
    // Sized before any thread starts, and written only by the queued functions, which run inside
    // update on this thread. That is why the vectors need no lock.
    std::vector<std::vector<int>> received(kProducers);
    std::atomic<int> started{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Each producer waits until all eight have started, so they really compete for the
            // queue instead of running one after another.
            ++started;
            while (started.load() < kProducers) std::this_thread::yield();
            for (int i = 0; i < kItems; ++i)
                scheduler.performFunctionInMainThread([&received, p, i] { received[p].push_back(i); });
        });
    }
    // Drain while the producers run, as the frame loop would.
    size_t total = 0;
    // Ends once all 8 * 2000 = 16000 items have arrived. A lost item would keep this loop running,
    // so it would show as a test that does not finish.
    while (total < static_cast<size_t>(kProducers * kItems)) {
        scheduler.update(kFrame);
        total = 0;
        for (auto& r : received) total += r.size();
        if (total < static_cast<size_t>(kProducers * kItems)) std::this_thread::yield();
    }
    for (auto& t : producers) t.join();
    // One more pass after the threads have ended runs anything still queued, so a surplus call
    // would show up in the sizes below.
    scheduler.update(kFrame);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(received[p].size(), static_cast<size_t>(kItems)) << "producer " << p;
        // Order is promised within one producer only; how the producers interleave is left open.
        for (int i = 0; i < kItems; ++i) ASSERT_EQ(received[p][i], i) << "producer " << p;
    }
}

TEST(SchedulerMainThreadQueue, FunctionsQueuedWhileDrainingWaitForTheNextFrame) {
    Scheduler scheduler;
    std::vector<int> calls;
    scheduler.performFunctionInMainThread([&] {
        calls.push_back(1);
        // Queued while the queue is being emptied, so it waits a frame, although 2 was added
        // before the frame began and still runs in it. A function that keeps requeueing itself
        // therefore can't hold up a frame for ever.
        scheduler.performFunctionInMainThread([&] { calls.push_back(3); });
    });
    scheduler.performFunctionInMainThread([&] { calls.push_back(2); });
    scheduler.update(kFrame);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    scheduler.update(kFrame);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

}  // namespace
