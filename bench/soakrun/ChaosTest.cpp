// The chaos soak's bookkeeping: the plan takes every kind once a round at growing times; a fault's
// picture is judged from the presented times (back after the end, longest gap, not watched).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Chaos.h"

namespace {

TEST(ChaosPlan, EveryRoundOfFiveTakesEveryKindOnceAtGrowingTimes) {
    soak::ChaosPlan plan(7, 60, 25, 55);
    double previous = plan.nextAt();
    EXPECT_EQ(previous, 60);
    for (int round = 0; round < 4; ++round) {
        std::set<soak::FaultKind> kinds;
        for (int i = 0; i < 5; ++i) {
            kinds.insert(plan.take());
            EXPECT_GE(plan.nextAt() - previous, 25);
            EXPECT_LE(plan.nextAt() - previous, 55);
            previous = plan.nextAt();
        }
        EXPECT_EQ(kinds.size(), 5u) << "round " << round;
    }
}

TEST(ChaosPictures, EachFaultIsJudgedFromThePresentedTimes) {
    // Pictures every 33 ms from 0 to 10 s, none between 4.0 and 6.5 s, none after 10 s; the road
    // left the live screen at 7.5 s (into a fight, say), and a fight's game stream ended at 8.5 s,
    // the pictures back at once each time.
    std::vector<int64_t> presented;
    for (int64_t t = 0; t <= 10000000; t += 33000)
        if (t < 4000000 || t > 6500000) presented.push_back(t);
    const std::vector<int64_t> liveLeft = {7500000}, gameStopped = {8500000};
    using soak::FaultKind;
    struct Case {
        const char* name;
        FaultKind kind;
        int64_t start, end;
        bool before;
        int64_t back, longestAtLeast, longestAtMost, roadLeft;
    } const cases[] = {
        {"outage inside the gap: back after the end", FaultKind::NginxKilled, 3990000, 5000000, true, 6501000, 2400000,
         2600000, 0},
        {"picture back before the end", FaultKind::NginxKilled, 3990000, 7000000, true, 7029000, 2400000, 2600000, 0},
        {"no picture before: not judged", FaultKind::NginxKilled, 6000000, 6100000, false, 6501000, 0, 0, 0},
        {"never back", FaultKind::NginxKilled, 9000000, 10500000, true, 0, 0, 0, 0},
        {"no gap", FaultKind::NginxKilled, 1000000, 1000000, true, 1023000, 30000, 34000, 0},
        {"the road left the live screen before the picture was back", FaultKind::PublisherPaused, 7400000, 7500000,
         true, 7524000, 30000, 34000, 7500000},
        {"the road left after the picture was back", FaultKind::PublisherPaused, 7300000, 7400000, true, 7425000,
         30000, 34000, 0},
        {"a fight ended under datagram loss", FaultKind::DatagramLoss, 8400000, 8500000, true, 8514000, 30000, 34000,
         8500000},
        {"a dropped game ends the fight itself: judged", FaultKind::GameDropped, 8400000, 8500000, true, 8514000,
         30000, 34000, 0},
        {"so does a restarted simulator", FaultKind::SimulatorRestarted, 8400000, 8500000, true, 8514000, 30000, 34000,
         0},
    };
    std::vector<soak::Fault> faults;
    for (const Case& c : cases) {
        soak::Fault f;
        f.kind = c.kind;
        f.startUs = c.start;
        f.endUs = c.end;
        faults.push_back(f);
    }
    soak::JudgePictures(&faults, presented, liveLeft, gameStopped);
    for (size_t i = 0; i < faults.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(faults[i].pictureBefore, c.before) << c.name;
        // The first presented time after the end (0: none).
        EXPECT_NEAR(double(faults[i].pictureBackUs), double(c.back), 33000) << c.name;
        EXPECT_GE(faults[i].longestGapUs, c.longestAtLeast) << c.name;
        EXPECT_LE(faults[i].longestGapUs, c.longestAtMost) << c.name;
        EXPECT_EQ(faults[i].roadLeftUs, c.roadLeft) << c.name;
    }
}

}  // namespace
