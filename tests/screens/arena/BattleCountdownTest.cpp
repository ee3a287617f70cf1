// The battle countdown stepped by hand: the pictures and colour of every step, when the panel
// shows and goes, a second message while counting, a message that says not to start, the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleCountdown.h"

namespace {

using arena::BattleCountdown;
using Action = BattleCountdown::FrameAction;

// Shortens the two picture paths to a form such as "1white,2white". Only when both are empty is
// the result ""; a single empty or unexpected path shows as "?", so a half-cleared panel fails the
// comparison.
std::string Shown(const BattleCountdown& c) {
    if (c.tensPicture().empty() && c.unitsPicture().empty()) return "";
    auto digit = [](const std::string& file) {
        // "general/img/number<d><colour>.png"
        const std::string prefix = "general/img/number";
        if (file.compare(0, prefix.size(), prefix) != 0) return std::string("?");
        // The 4 is the length of ".png": "general/img/number7white.png" has 28 characters and the
        // prefix 18, which leaves 6, "7white".
        return file.substr(prefix.size(), file.size() - prefix.size() - 4);
    };
    return digit(c.tensPicture()) + "," + digit(c.unitsPicture());
}

// Step() moves the count and OnFrame() reports what the panel should do, so the test calls them in
// turn and checks both after every step.
TEST(BattleCountdownTest, TwelveWithRedAtThreeCountsDownAndHidesOneStepAfterZero) {
    std::vector<std::string> log;
    BattleCountdown c([&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(c.OnFrame(), Action::None) << "nothing runs before a message";
    c.OnMessage(1, 12, 3);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "shoud start. count : 12.\n");
    EXPECT_EQ(Shown(c), "1white,2white");
    EXPECT_EQ(c.OnFrame(), Action::Run);

    // The steps after 12, from 11 down to 0. With the threshold at 3, the 3 itself is already red.
    const char* expected[] = {"1white,1white", "1white,0white", "0white,9white", "0white,8white",
                              "0white,7white", "0white,6white", "0white,5white", "0white,4white",
                              "0red,3red",     "0red,2red",     "0red,1red",     "0red,0red"};
    for (const char* e : expected) {
        c.Step();
        EXPECT_EQ(Shown(c), e);
        const Action a = c.OnFrame();
        if (c.count() > 0) EXPECT_EQ(a, Action::Run) << e;
        else EXPECT_EQ(a, Action::None) << "\"00\" stays up for its second";
    }
    // The thirteenth step: the count stays at 0 instead of going negative, the pictures are
    // cleared, and the next OnFrame() gives the single End.
    c.Step();
    EXPECT_EQ(Shown(c), "") << "no pictures after 0";
    EXPECT_EQ(c.OnFrame(), Action::End) << "hidden one step after 0";
    EXPECT_EQ(c.OnFrame(), Action::None) << "and only once";
    EXPECT_EQ(c.count(), 0);
}

TEST(BattleCountdownTest, ASecondMessageWhileCountingChangesTheThresholdNotTheCount) {
    BattleCountdown c([](const std::string&) {});
    c.OnMessage(1, 10, 3);
    c.Step();
    c.Step();  // 8
    ASSERT_EQ(c.count(), 8);
    // The colour comes from the running count and the digits from the message: 9 is not below 8,
    // so "20" is red, though 9 is below 20.
    c.OnMessage(1, 20, 9);
    EXPECT_EQ(c.count(), 8) << "the count runs on";
    EXPECT_EQ(c.redAt(), 9);
    EXPECT_EQ(Shown(c), "2red,0red") << "the message's own count, red since 9 is not below 8";
    c.Step();
    EXPECT_EQ(Shown(c), "0red,7red") << "the next step shows the running count again";

    // The opposite case: the new threshold 2 is below the running 9, so "15" is white, and the
    // next step shows 8, not 14.
    BattleCountdown w([](const std::string&) {});
    w.OnMessage(1, 10, 3);
    w.Step();  // 9
    w.OnMessage(1, 15, 2);
    EXPECT_EQ(Shown(w), "1white,5white");
    w.Step();
    EXPECT_EQ(Shown(w), "0white,8white");
}

TEST(BattleCountdownTest, AMessageNotToStartClearsTheCount) {
    std::vector<std::string> log;
    BattleCountdown c([&](const std::string& line) { log.push_back(line); });
    // Either condition alone prevents a start: a start flag of 0 with a positive count, or a flag
    // of 1 with a count of zero or less.
    struct Case {
        int start, count;
    } cases[] = {{0, 5}, {1, 0}, {1, -3}};
    for (const Case& k : cases) {
        // Each round begins with a real count, which also shows that a new one can start after the
        // previous round's End.
        c.OnMessage(1, 6, 3);
        ASSERT_EQ(c.OnFrame(), Action::Run);
        c.OnMessage(k.start, k.count, 3);
        EXPECT_EQ(c.count(), 0);
        EXPECT_EQ(c.redAt(), 0);
        EXPECT_EQ(Shown(c), "");
        // The trace carries the count as received, so -3 is logged as -3 while count() reads 0.
        EXPECT_EQ(log.back(), "shoud not start. count : " + std::to_string(k.count) + ".\n");
        // A panel left up by the earlier count goes at the timer's next step.
        c.Step();
        EXPECT_EQ(c.OnFrame(), Action::End);
    }
}

TEST(BattleCountdownTest, ThresholdAtOrAboveTheCountStartsRed) {
    BattleCountdown c([](const std::string&) {});
    c.OnMessage(1, 3, 3);
    EXPECT_EQ(Shown(c), "0red,3red");
    BattleCountdown d([](const std::string&) {});
    // 105 modulo 100 is 5, giving tens 0 and units 5; white, as the threshold 3 is below the
    // count.
    d.OnMessage(1, 105, 3);
    EXPECT_EQ(Shown(d), "0white,5white") << "two digits: the count modulo 100";
    EXPECT_EQ(BattleCountdown::DigitPicture(7, false), "general/img/number7white.png");
    EXPECT_EQ(BattleCountdown::DigitPicture(0, true), "general/img/number0red.png");
}

}  // namespace
