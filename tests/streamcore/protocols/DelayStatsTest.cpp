#include <gtest/gtest.h>

#include "gs/DelayStats.h"

using Ostrel::gs::DelayStats;

namespace {

struct Case {
    const char* name;
    int frames;     // 30 fps frames in the period
    int lateEvery;  // every n-th frame arrives late (0: none)
    int lateMs;
    int lost;  // frames lost in the period
    bool bad;  // expect a figure above 48
};

}  // namespace

TEST(DelayStats, FigureIsAboveFortyEightOnlyWhenDeliveryVisiblyStutters) {
    const Case cases[] = {
        {"steady delivery", 90, 0, 0, 0, false},
        {"one late frame in ninety", 90, 90, 200, 0, false},
        {"one frame in ten 60 ms late", 90, 10, 60, 0, true},
        {"one frame in ten 30 ms late", 90, 10, 30, 0, false},
        {"one lost frame", 90, 0, 0, 1, false},
        {"one frame in ten lost", 90, 0, 0, 9, true},
    };
    for (const auto& c : cases) {
        DelayStats s;
        uint64_t capture = 1000000, arrival = 5000000;  // clocks with an arbitrary offset
        for (int i = 0; i < c.frames; ++i) {
            capture += 33333;
            arrival += 33333;
            const bool late = c.lateEvery > 0 && i % c.lateEvery == c.lateEvery - 1;
            s.AddFrame(capture, arrival + (late ? uint64_t(c.lateMs) * 1000 : 0));
        }
        s.AddLost(uint32_t(c.lost));
        const uint32_t q = s.TakePeriod();
        EXPECT_EQ(q > 48, c.bad) << c.name << ": " << q;
    }
}

TEST(DelayStats, PeriodsWithoutFrames) {
    DelayStats s;
    EXPECT_EQ(s.TakePeriod(), 0u) << "before the first frame nothing is judged";
    s.AddFrame(0, 100);
    EXPECT_EQ(s.TakePeriod(), 0u);
    EXPECT_EQ(s.TakePeriod(), DelayStats::kLostMs) << "a stall after video started";
}

TEST(DelayStats, BaselineForgetsAfterTheWindow) {
    DelayStats s;
    s.AddFrame(0, 1000);  // best delay 1 ms
    s.TakePeriod();
    // 11 s later the path is 100 ms slower but steady: no longer counted against it.
    uint64_t t = 11000000;
    for (int i = 0; i < 30; ++i, t += 33333) s.AddFrame(t, t + 101000);
    EXPECT_EQ(s.TakePeriod(), 0u);
}

// Capture times come from the server: delays at the two ends of the 64-bit range must still give
// the later frame as late as can be, not wrap around to "on time".
TEST(DelayStats, DelaysFarApartCountAsLateAsCanBe) {
    DelayStats s;
    const uint64_t arrival = 1000000;
    const uint64_t half = uint64_t(1) << 63;
    s.AddFrame(arrival - half - 10, arrival);             // delay just above the smallest value
    s.AddFrame(arrival + 1000 - (half - 11), arrival + 1000);  // delay just below the largest
    EXPECT_EQ(s.TakePeriod(), DelayStats::kLostMs);
}
