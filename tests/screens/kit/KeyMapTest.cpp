// The one mapping of keys, pad buttons and the left stick to focus actions.
#include <gtest/gtest.h>

#include "KeyMap.h"

namespace {

using kit::FocusAction;

// Pins how raw input codes become focus actions, using literal numbers so that a changed mapping
// fails on its own row. Each listed code goes through both the keyboard and the pad lookup, since
// a key of one device must mean nothing to the other. The typing case then compares the two modes
// of one lookup, and the axis case probes both sides of the stick's cutoff. The lookups get their
// input as arguments, so no scene or setup is needed.
TEST(KeyMap, KeyboardAndPadTables) {
    struct Row {
        int code;
        FocusAction keyboard, pad;
    };
    const Row rows[] = {
        {6, FocusAction::Back, FocusAction::None},      {26, FocusAction::Left, FocusAction::None},
        {27, FocusAction::Right, FocusAction::None},    {28, FocusAction::Up, FocusAction::None},
        {29, FocusAction::Down, FocusAction::None},     {35, FocusAction::Enter, FocusAction::None},
        {124, FocusAction::None, FocusAction::None},    {1004, FocusAction::None, FocusAction::Enter},
        {1005, FocusAction::None, FocusAction::Back},   {1022, FocusAction::None, FocusAction::Back},
        {1010, FocusAction::None, FocusAction::Up},     {1011, FocusAction::None, FocusAction::Down},
        {1012, FocusAction::None, FocusAction::Left},   {1013, FocusAction::None, FocusAction::Right},
        {1007, FocusAction::None, FocusAction::None},   {1021, FocusAction::None, FocusAction::None},
        {7, FocusAction::Back, FocusAction::None},  // BackSpace: Back on a keyboard
    };
    for (const Row& r : rows) {
        EXPECT_EQ(kit::ActionForKey(r.code), r.keyboard) << r.code;
        EXPECT_EQ(kit::ActionForPadKey(r.code), r.pad) << r.code;
    }
}

// While a text field takes the keyboard's text, BackSpace deletes in it and is no Back; every
// other key means what it always means.
TEST(KeyMap, BackSpaceWhileTypingIsNoBack) {
    EXPECT_EQ(kit::ActionForKey(7, true), FocusAction::None);
    EXPECT_EQ(kit::ActionForKey(7, false), FocusAction::Back);
    // Compares the two modes only with each other; what these codes mean is fixed by the table
    // above.
    for (int code : {6, 26, 27, 28, 29, 35, 124})
        EXPECT_EQ(kit::ActionForKey(code, true), kit::ActionForKey(code, false)) << code;
}

TEST(KeyMap, LeftStickThreshold) {
    struct Row {
        int axis;
        float fraction;
        FocusAction action;
    };
    const Row rows[] = {{1000, 0.97f, FocusAction::None},  {1000, 0.98f, FocusAction::Right}, {1000, 1.0f, FocusAction::Right},
                        {1000, -0.97f, FocusAction::None}, {1000, -0.98f, FocusAction::Left}, {1001, 0.98f, FocusAction::Up},
                        {1001, -1.0f, FocusAction::Down},  {1001, 0.5f, FocusAction::None},   {1002, 1.0f, FocusAction::None},
                        {1017, 1.0f, FocusAction::None}};
    // Scales the fraction to the signed 16-bit range: 0.97 gives about 31784 and must stay None,
    // 0.98 gives about 32112 and must act.
    for (const Row& r : rows)
        EXPECT_EQ(kit::ActionForAxis(r.axis, r.fraction * 32767), r.action) << r.axis << " " << r.fraction;
}

}  // namespace
