// The battle screen's input tables: every key, pad button and axis of the tables lands on its own
// bit or field of the pad state and nothing else; presses and releases keep the rest of the state;
// unknown inputs change nothing; the exit dialog's inputs, sticks at the 0.98 threshold included.
#include <gtest/gtest.h>

#include <cstring>

#include "BattleInput.h"

namespace {

using arena::GamePad;

bool Same(const GamePad& a, const GamePad& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct ButtonCase {
    int code;
    uint16_t bit;  // 0: a trigger
    int trigger;   // 0 left, 1 right (bit 0 only)
};

// Codes and bits as the engine and the game's pad define them, written out so a slip in a
// table name shows.
const ButtonCase kKeys[] = {
    {6, 0x0020, 0},   {35, 0x0010, 0},  {146, 0x0001, 0}, {142, 0x0002, 0}, {124, 0x0004, 0},
    {127, 0x0008, 0}, {139, 0x0100, 0}, {138, 0x0200, 0}, {133, 0x1000, 0}, {134, 0x2000, 0},
    {144, 0x4000, 0}, {132, 0x8000, 0}, {87, 0, 0},       {135, 0, 1},
    {7, 0x0020, 0},  // BackSpace: Back as well
};
const ButtonCase kPadButtons[] = {
    {1004, 0x1000, 0}, {1005, 0x2000, 0}, {1007, 0x4000, 0}, {1008, 0x8000, 0},
    {1010, 0x0001, 0}, {1011, 0x0002, 0}, {1012, 0x0004, 0}, {1013, 0x0008, 0},
    {1015, 0x0100, 0}, {1016, 0x0200, 0}, {1021, 0x0010, 0}, {1022, 0x0020, 0},
};

template <typename Apply>
void CheckPressAndRelease(const ButtonCase& c, Apply apply) {
    SCOPED_TRACE(c.code);
    // Another input is held throughout: a press or release must not disturb it.
    GamePad pad{};
    pad.wButtons = c.bit == 0x8000 ? 0x0001 : 0x8000;
    pad.sThumbLX = -1234;
    pad.bRightTrigger = c.bit == 0 && c.trigger == 1 ? 0 : 77;
    const GamePad before = pad;
    ASSERT_TRUE(apply(&pad, c.code, true));
    GamePad expected = before;
    if (c.bit) expected.wButtons |= c.bit;
    else (c.trigger ? expected.bRightTrigger : expected.bLeftTrigger) = 255;
    EXPECT_TRUE(Same(pad, expected)) << std::hex << pad.wButtons << " " << int(pad.bLeftTrigger) << " "
                                     << int(pad.bRightTrigger);
    ASSERT_TRUE(apply(&pad, c.code, false));
    expected = before;
    if (!c.bit) (c.trigger ? expected.bRightTrigger : expected.bLeftTrigger) = 0;
    EXPECT_TRUE(Same(pad, expected)) << "a release clears exactly what the press set";
}

TEST(BattleInputTest, EveryKeyboardKeyDrivesItsOwnPartOfThePad) {
    for (const ButtonCase& c : kKeys) CheckPressAndRelease(c, arena::ApplyKey);
}

TEST(BattleInputTest, EveryPadButtonDrivesItsOwnPartOfThePad) {
    for (const ButtonCase& c : kPadButtons) CheckPressAndRelease(c, arena::ApplyPadButton);
}

TEST(BattleInputTest, InputsOutsideTheTablesChangeNothing) {
    GamePad pad{};
    pad.wButtons = 0x1234;
    pad.sThumbRY = 99;
    const GamePad before = pad;
    // Arrows, Space, letters not in the table; pad C, Z, d-pad centre, thumb clicks, pause.
    for (int code : {26, 27, 28, 29, 59, 125, 145, 136})
        EXPECT_FALSE(arena::ApplyKey(&pad, code, true)) << code;
    for (int code : {1006, 1009, 1014, 1019, 1020, 1023, 1000, 1017})
        EXPECT_FALSE(arena::ApplyPadButton(&pad, code, true)) << code;
    for (int code : {1004, 1021, 999, 1019})
        EXPECT_FALSE(arena::ApplyAxis(&pad, code, 20000)) << code;
    EXPECT_TRUE(Same(pad, before));
}

TEST(BattleInputTest, AxesSetTheirFieldUnscaledAndClamped) {
    struct Case {
        int axis;
        float raw;
        int expected;
    } cases[] = {
        {1000, 32111.0f, 32111},  {1001, -32111.0f, -32111}, {1002, 17.4f, 17},   {1002, 17.6f, 18},   {1003, -32768.0f, -32768},
        {1000, 40000.0f, 32767},  {1001, -99999.0f, -32768}, {1017, 255.0f, 255}, {1018, 128.4f, 128},
        {1017, 300.0f, 255},      {1018, -4.0f, 0},          {1002, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis << " " << c.raw);
        GamePad pad{};
        pad.wButtons = 0x0010;
        ASSERT_TRUE(arena::ApplyAxis(&pad, c.axis, c.raw));
        const int got[] = {pad.sThumbLX, pad.sThumbLY, pad.sThumbRX, pad.sThumbRY, pad.bLeftTrigger, pad.bRightTrigger};
        const int index = c.axis <= 1003 ? c.axis - 1000 : 4 + (c.axis - 1017);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], i == index ? c.expected : 0) << "field " << i;
        EXPECT_EQ(pad.wButtons, 0x0010) << "buttons are kept";
    }
}

TEST(BattleInputTest, EnterAndStartAreTheExitHoldInputs) {
    EXPECT_TRUE(arena::IsExitHoldKey(35));
    EXPECT_TRUE(arena::IsExitHoldPadButton(1021));
    for (int code : {6, 26, 1004}) EXPECT_FALSE(arena::IsExitHoldKey(code)) << code;
    for (int code : {1004, 1022, 35}) EXPECT_FALSE(arena::IsExitHoldPadButton(code)) << code;
}

TEST(BattleInputTest, ExitDialogInputs) {
    using D = arena::DialogInput;
    struct KeyCase {
        int code;
        D key, pad;
    } keys[] = {
        {26, D::Left, D::None},     {27, D::Right, D::None}, {28, D::None, D::None}, {29, D::None, D::None},
        {35, D::Choose, D::None},   {6, D::None, D::None},   {1012, D::None, D::Left}, {1013, D::None, D::Right},
        {1010, D::None, D::None},   {1011, D::None, D::None}, {1004, D::None, D::Choose}, {1005, D::None, D::None},
        {1021, D::None, D::None},
    };
    for (const KeyCase& c : keys) {
        EXPECT_EQ(arena::DialogInputForKey(c.code), c.key) << c.code;
        EXPECT_EQ(arena::DialogInputForPadButton(c.code), c.pad) << c.code;
    }
    // The 16-bit value over 32767: 32112 is past 0.98 and 32111 is not.
    struct AxisCase {
        int axis;
        float raw;
        D expected;
    } axes[] = {
        {1000, -32112, D::Left},  {1000, -32111, D::None}, {1000, 32112, D::Right}, {1000, 32111, D::None},
        {1000, -32768, D::Left},  {1000, 32767, D::Right}, {1001, 32112, D::Left},  {1001, -32112, D::Right},
        {1001, 31785, D::None},   {1001, 0, D::None},      {1002, 32767, D::None},  {1003, -32768, D::None},
        {1017, 255, D::None},     {1000, 50000, D::Right},
        // A deflection of exactly 0.98 of full scale (32111.66) counts; 0.97 does not.
        {1000, 0.98f * 32767, D::Right}, {1000, -0.98f * 32767, D::Left}, {1001, 0.98f * 32767, D::Left},
        {1001, -0.98f * 32767, D::Right}, {1000, 0.97f * 32767, D::None}, {1001, -0.97f * 32767, D::None},
    };
    for (const AxisCase& c : axes)
        EXPECT_EQ(arena::DialogInputForAxis(c.axis, c.raw), c.expected) << c.axis << " " << c.raw;
}

// A source's removal releases what it held and nothing else: a button another source still holds
// stays, its sticks and triggers go back to rest, what others moved is kept.
TEST(BattleInputTest, ARemovedSourceReleasesWhatItHeld) {
    using arena::PadSources;
    PadSources sources;
    GamePad state{};
    auto press = [&](int source, int code) {
        arena::ApplyPadButton(&state, code, true);
        arena::ApplyPadButton(sources.Of(source), code, true);
    };
    auto move = [&](int source, int axis, float raw) {
        arena::ApplyAxis(&state, axis, raw);
        arena::ApplyAxis(sources.Of(source), axis, raw);
    };
    press(7, 1004);              // pad 7: A
    move(7, 1000, 32767);        // and the left stick right
    move(7, 1017, 255);          // and its left trigger
    press(8, 1005);              // pad 8: B
    press(8, 1004);              // and A too
    move(8, 1003, -20000);       // and its right stick down
    arena::ApplyKey(&state, 124, true);  // the keyboard: A key, d-pad left
    arena::ApplyKey(sources.Of(PadSources::kKeyboard), 124, true);

    GamePad after = sources.Release(state, 7);
    EXPECT_EQ(after.wButtons, 0x1000 | 0x2000 | 0x0004) << "A stays: pad 8 still holds it";
    EXPECT_EQ(after.sThumbLX, 0);
    EXPECT_EQ(after.bLeftTrigger, 0);
    EXPECT_EQ(after.sThumbRY, -20000) << "what pad 8 moved is kept";
    EXPECT_TRUE(Same(sources.Release(after, 7), after)) << "a source released twice changes nothing";

    after = sources.Release(after, 8);
    EXPECT_EQ(after.wButtons, 0x0004) << "only the keyboard's button is left";
    EXPECT_EQ(after.sThumbRY, 0);
    EXPECT_TRUE(Same(sources.Release(after, 42), after)) << "a source that held nothing";
    sources.Clear();
    EXPECT_TRUE(Same(sources.Release(after, PadSources::kKeyboard), after)) << "cleared: nothing held";
}

}  // namespace
