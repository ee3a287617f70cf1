// The comment barrage on a manual clock: the process-wide queue (order, kind 1 ahead, the bound),
// the strip's slide in and out, comments running one after another in their colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AlsRecords.h"
#include "ArenaEvents.h"
#include "Spitslot.h"
#include "Tips.h"
#include "AppUiFixture.h"
#include "render/Label.h"
#include "render/Scale9Sprite.h"

namespace {

// Reduces the queue to its texts, head first, so a test can compare the whole order in one
// EXPECT_EQ. Colours are lost here, so tests that care about them read Waiting() directly.
std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const SpitslotAttirb& a : Spitslot::Waiting()) out.push_back(a.text);
    return out;
}

// --- The queue -------------------------------------------------------------------------------------

struct Arrival {
    const char* text;
    // 0 asks for the place right after the head; any other value appends. These are setContext's
    // own types, not the comment kinds that OnComment takes.
    int type;
};

// One row of the order table: the arrivals are passed to setContext from first to last, and order
// is the expected queue with the head first. The name becomes part of the test's name, so it must
// be unique and made of letters, digits or underscores.
struct QueueCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<std::string> order;
};

class SpitslotQueue : public ::testing::TestWithParam<QueueCase> {
protected:
    // The queue outlives each test object, so it is cleared on both sides: before, so that
    // leftovers cannot shift the expected order, and after, so that nothing reaches a later test
    // in the same process.
    void SetUp() override { Spitslot::ClearWaiting(); }
    void TearDown() override { Spitslot::ClearWaiting(); }
};

// No strip exists here, so the head stands for the shown comment merely by being first. One colour
// serves all arrivals because only the order is compared.
TEST_P(SpitslotQueue, KeepsArrivalOrderWithTypeZeroRightAfterTheHead) {
    for (const Arrival& a : GetParam().arrivals) Spitslot::setContext(a.text, a.type, 0xffffff);
    EXPECT_EQ(Texts(), GetParam().order);
}

// With n1 and then n2 both of type 0, n1 takes index 1, then n2 takes index 1 and pushes n1 to
// index 2, so the later one runs first. On an empty queue there is no head to stand behind, so a
// type 0 arrival becomes the head itself and the next append follows it.
INSTANTIATE_TEST_SUITE_P(
    Orders, SpitslotQueue,
    ::testing::Values(
        QueueCase{"AppendedInArrivalOrder", {{"shown", 1}, {"a", 1}, {"b", 1}}, {"shown", "a", "b"}},
        QueueCase{"NextGoesRightAfterTheShownOne", {{"shown", 1}, {"a", 1}, {"b", 1}, {"mine", 0}},
                  {"shown", "mine", "a", "b"}},
        QueueCase{"LaterNextGoesAheadOfEarlierNext", {{"shown", 1}, {"n1", 0}, {"n2", 0}}, {"shown", "n2", "n1"}},
        QueueCase{"NextIntoAnEmptyQueueIsTheHead", {{"mine", 0}, {"a", 1}}, {"mine", "a"}},
        QueueCase{"AnyNonZeroTypeAppends", {{"shown", 7}, {"a", -1}}, {"shown", "a"}}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

// OnComment translates kinds into queue places: 1 goes right after the head, 0 is dropped, and the
// others tried, 2 and 5, append. Traced: shown, two; the kind 0 one adds nothing; five goes to the
// end; own is then put in at index 1.
TEST_F(SpitslotQueue, CommentKindsMapToTheirPlaces) {
    auto comment = [](int kind, const char* text) {
        Ostrel::als_comment_t c;
        c.kind = kind;
        c.text = text;
        c.colour = 0x123456;
        Spitslot::OnComment(c);
    };
    comment(2, "shown");
    comment(2, "two");
    comment(0, "ignored");
    comment(5, "five");
    comment(1, "own");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"shown", "own", "two", "five"}));
    // Index 1 is "own", so this shows that the colour travels with a comment that was inserted,
    // not only with appended ones.
    EXPECT_EQ(Spitslot::Waiting()[1].color, 0x123456);
}

// Takes the whole event path: ListenForComments registers through the listeners object, and
// Dispatch hands over the address of a local record. That record is changed and sent again, so the
// first queue entry must keep its own text and not follow the record.
TEST_F(SpitslotQueue, ListenedCommentUpdatesReachTheQueueUntilTheScreenStopsListening) {
    events::EventListeners listeners;
    Spitslot::ListenForComments(listeners);
    Ostrel::als_comment_t c;
    c.kind = 2;
    c.text = "from the server";
    c.colour = 0xff00ff;
    events::Dispatch(events::kCommentUpdate, &c);
    c.kind = 0;
    c.text = "kind 0";
    events::Dispatch(events::kCommentUpdate, &c);
    ASSERT_EQ(Texts(), (std::vector<std::string>{"from the server"}));
    EXPECT_EQ(Spitslot::Waiting()[0].color, 0xff00ff);
    listeners.RemoveAll();
    // Kind 1 would be queued if anyone still listened, so an unchanged size proves that RemoveAll
    // worked. Kind 0 would prove nothing, as it is dropped anyway.
    c.kind = 1;
    events::Dispatch(events::kCommentUpdate, &c);
    EXPECT_EQ(Spitslot::Waiting().size(), 1u);
}

// A full queue makes room by dropping the entry at index 1, the one that has waited longest behind
// the head. Dropping the head instead would take away the comment that the strip is showing.
TEST_F(SpitslotQueue, AFullQueueDropsTheOldestWaitingButNeverTheShownOne) {
    Spitslot::setContext("shown", 1, 0);
    // Starts at 1 because "shown" already fills one place. The entries are then w1 up to
    // w(kMaxWaiting - 1), and the queue is exactly full with nothing dropped yet.
    for (size_t i = 1; i < Spitslot::kMaxWaiting; ++i) Spitslot::setContext("w" + std::to_string(i), 1, 0);
    ASSERT_EQ(Spitslot::Waiting().size(), Spitslot::kMaxWaiting);

    Spitslot::setContext("newest", 1, 0);
    EXPECT_EQ(Spitslot::Waiting().size(), Spitslot::kMaxWaiting);
    EXPECT_EQ(Spitslot::Waiting().front().text, "shown");
    EXPECT_EQ(Spitslot::Waiting()[1].text, "w2");  // w1, the oldest waiting, went
    EXPECT_EQ(Spitslot::Waiting().back().text, "newest");

    // Before this call the queue is shown, w2, w3 and so on up to newest. w2 is dropped to make
    // room and "mine" takes index 1, which leaves w3 at index 2. That last check needs a bound of
    // at least 4.
    Spitslot::setContext("mine", 0, 0);  // a kind-1 comment still goes next
    EXPECT_EQ(Spitslot::Waiting().size(), Spitslot::kMaxWaiting);
    EXPECT_EQ(Spitslot::Waiting().front().text, "shown");
    EXPECT_EQ(Spitslot::Waiting()[1].text, "mine");
    EXPECT_EQ(Spitslot::Waiting()[2].text, "w3");
}

// A packed 0xRRGGBB value and the three channels expected from it.
struct ColourCase {
    int color;
    engine::Color3B rgb;
};

class SpitslotColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(SpitslotColour, SplitsRedGreenBlueBytes) {
    const engine::Color3B c = Spitslot::int2rgb(GetParam().color);
    EXPECT_EQ(c.r, GetParam().rgb.r);
    EXPECT_EQ(c.g, GetParam().rgb.g);
    EXPECT_EQ(c.b, GetParam().rgb.b);
}

// 0xfbd713 splits into fb = 251, d7 = 215 and 13 = 19. The single-channel rows would catch swapped
// channels. The last row has its top byte set, which makes the int negative; the result must still
// be 12, 34, 56, so the top byte and the sign have no effect.
INSTANTIATE_TEST_SUITE_P(Colours, SpitslotColour,
                         ::testing::Values(ColourCase{0xfbd713, {251, 215, 19}}, ColourCase{0x000000, {0, 0, 0}},
                                           ColourCase{0xff0000, {255, 0, 0}}, ColourCase{0x00ff00, {0, 255, 0}},
                                           ColourCase{0x0000ff, {0, 0, 255}},
                                           ColourCase{int(0xff123456), {0x12, 0x34, 0x56}}),
                         [](const ::testing::TestParamInfo<ColourCase>& info) {
                             char name[16];
                             // Eight padded hex digits give each colour a distinct name that gtest
                             // accepts. With the leading x and the terminator that is 10
                             // characters, which fits the buffer of 16. %X expects an unsigned
                             // value, hence the cast.
                             std::snprintf(name, sizeof name, "x%08X", unsigned(info.param.color));
                             return std::string(name);
                         });

// --- The strip ------------------------------------------------------------------------------------

class SpitslotStrip : public uitest::AppUiFixture {
protected:
    // The queue is emptied before the barrage is created, so the strip starts with nothing to
    // show. The three pointers are borrowed from the scene tree: once the barrage has been
    // removed, barrage and strip must not be used again.
    void SetUp() override {
        AppUiFixture::SetUp();
        Spitslot::ClearWaiting();
        scene = runEmptyScene();
        barrage = Spitslot::create();
        ASSERT_NE(barrage, nullptr);
        scene->addChild(barrage);
        strip = barrage->getStrip();
    }
    void TearDown() override {
        Spitslot::ClearWaiting();
        AppUiFixture::TearDown();
    }
    // Finds the comment that is still moving in. Null means that there is none, either because the
    // strip is hidden or sliding or because the last one was retagged as running. Keep the pointer
    // if the same marquee is needed after that.
    Marquee* Current() { return dynamic_cast<Marquee*>(strip->getChildByTag(Spitslot::kCurrentTag)); }
    engine::Label* LabelOf(Marquee* m) { return dynamic_cast<engine::Label*>(m->getChildByTag(Marquee::kLabelTag)); }
    // Runs frames until `done` holds; false after `limit` frames.
    bool FramesUntil(const std::function<bool()>& done, int limit = 2000) {
        // The condition is tested before each frame and once more after the last, so a limit of 2
        // means at most two frames but three tests. A condition that already holds costs no frame.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frames(1, kFrame);
        }
        return done();
    }
    engine::Scene* scene = nullptr;
    Spitslot* barrage = nullptr;
    engine::Scale9Sprite* strip = nullptr;
};

// The anchor at the bottom left makes the strip's position its lower left corner. The slide tests
// rely on this: x = 0 is fully in view and x = -1280 is fully out on the left.
TEST_F(SpitslotStrip, StartsHiddenFullWidthAndFortyHigh) {
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(strip->getContentSize().width, 1280);
    EXPECT_GE(strip->getContentSize().height, 40);
    EXPECT_EQ(strip->getAnchorPoint(), engine::Vec2(0, 0));
    frames(30, kFrame);
    EXPECT_FALSE(strip->isVisible());  // nothing waits
}

// A comment's whole line, descenders included, lies inside the strip and above the screen's bottom
// edge: the g, p and y are drawn whole.
TEST_F(SpitslotStrip, ACommentsDescendersStayOnTheScreen) {
    Spitslot::setContext("gjpqy Ag", 1, 0xffffff);
    ASSERT_TRUE(FramesUntil([&] { return Current() != nullptr && !barrage->isMoving(); }));
    engine::Label* label = LabelOf(Current());
    const float bottom = label->convertToWorldSpace(engine::Vec2(0, 0)).y;
    // Both edges are world coordinates, while the strip's height is a plain length. Comparing them
    // works only while the strip's lower edge lies at world y = 0.
    const float top = label->convertToWorldSpace(engine::Vec2(0, label->getContentSize().height)).y;
    EXPECT_GE(bottom, 0) << "the descenders are above the screen's edge";
    EXPECT_LE(top, strip->getContentSize().height) << "the line is inside the strip";
    EXPECT_GE(label->getContentSize().height, Spitslot::kFontSize) << "the line box includes the descent";
    // Centred: the room above and below differs by at most a point.
    EXPECT_NEAR(bottom, strip->getContentSize().height - top, 1.0f);
}

// Follows two comments through the full cycle: hidden strip, slide in, first comment as current,
// first retagged as running, second as current, both gone, slide out, hidden. Each stage starts
// from the state the previous one left, so the steps cannot be reordered.
TEST_F(SpitslotStrip, SlidesInRunsCommentsOneAfterAnotherInTheirColoursAndSlidesOut) {
    Spitslot::setContext("first comment", 1, 0xff0000);
    Spitslot::setContext("second", 1, 0x00ff00);
    // A single frame is enough to show the strip and start its slide, but not to bring it halfway
    // across the 1280 wide screen.
    frames(1, kFrame);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(barrage->isMoving());
    EXPECT_GT(strip->getPositionX(), 640);  // from the right edge
    EXPECT_EQ(Current(), nullptr);  // no comment while the strip slides
    ASSERT_TRUE(FramesUntil([&] { return !barrage->isMoving(); }, 30));
    EXPECT_EQ(strip->getPosition(), engine::Vec2(0, 0));

    ASSERT_TRUE(FramesUntil([&] { return Current() != nullptr; }, 2));
    Marquee* first = Current();
    EXPECT_EQ(LabelOf(first)->getString(), "first comment");
    EXPECT_EQ(LabelOf(first)->getColor(), engine::Color3B(255, 0, 0));
    EXPECT_EQ(first->getSpeed(), Spitslot::kSpeed);
    EXPECT_EQ(barrage->getRunningCount(), 1);
    EXPECT_EQ(Spitslot::Waiting().size(), 2u);  // the shown one stays the head until it has moved in

    // 6 points a frame, right to left.
    const float x0 = LabelOf(first)->getPositionX();
    frames(1, kFrame);
    EXPECT_FLOAT_EQ(LabelOf(first)->getPositionX(), x0 - 6);
    // The head leaves the queue once its estimated end is 40 inside the edge.
    ASSERT_TRUE(FramesUntil([&] { return Spitslot::Waiting().size() == 1; }));
    // The end of the line is estimated as characters times font size, not measured from the drawn
    // text. "first comment" has 13 characters, so the estimate is 13 * kFontSize.
    const float width = float(LabelOf(first)->getStringLength()) * Spitslot::kFontSize;
    EXPECT_LT(LabelOf(first)->getPositionX() + width, 1280 - Spitslot::kStartGap);
    // The label moves 6 points a frame, so adding back two frames of travel, 12 points, must reach
    // the threshold again. This allows one frame of slack after the crossing.
    EXPECT_GE(LabelOf(first)->getPositionX() + width + 2 * 6, 1280 - Spitslot::kStartGap);  // not a frame late
    // The new tag frees kCurrentTag for the next comment while this marquee goes on crossing the
    // strip.
    EXPECT_EQ(first->getTag(), Spitslot::kRunningTag);

    ASSERT_TRUE(FramesUntil([&] { return Current() != nullptr; }, 2));
    Marquee* second = Current();
    EXPECT_EQ(LabelOf(second)->getString(), "second");
    EXPECT_EQ(LabelOf(second)->getColor(), engine::Color3B(0, 255, 0));
    EXPECT_EQ(barrage->getRunningCount(), 2);

    // The strip stays while the second still runs, then slides out to the left and hides.
    first->retain();
    ASSERT_TRUE(FramesUntil([&] { return first->getParent() == nullptr; }));
    first->release();
    EXPECT_EQ(barrage->getRunningCount(), 1);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_FALSE(barrage->isMoving());
    ASSERT_TRUE(FramesUntil([&] { return barrage->getRunningCount() == 0; }));
    // The slide out starts when the running count reaches 0, in the same frame in which the second
    // marquee leaves.
    EXPECT_TRUE(barrage->isMoving());
    ASSERT_TRUE(FramesUntil([&] { return !strip->isVisible(); }, 30));
    EXPECT_EQ(strip->getPositionX(), -1280);
    EXPECT_FALSE(barrage->isMoving());
    EXPECT_TRUE(Spitslot::Waiting().empty());
}

TEST_F(SpitslotStrip, ACommentArrivingDuringTheSlideOutWaitsForTheStripToGoThenComesBack) {
    Spitslot::setContext("only", 1, 0xffffff);
    // Waiting for 1 first matters: the count is also 0 before the comment starts, so a wait for 0
    // alone would end at once, with no slide out under way.
    ASSERT_TRUE(FramesUntil([&] { return barrage->getRunningCount() == 1; }));
    ASSERT_TRUE(FramesUntil([&] { return barrage->getRunningCount() == 0; }));
    ASSERT_TRUE(barrage->isMoving());  // sliding out
    Spitslot::setContext("late", 1, 0x0000ff);
    ASSERT_TRUE(FramesUntil([&] { return !barrage->isMoving(); }, 30));
    // The strip must finish leaving and hide although "late" is already queued. It does not turn
    // round halfway; the next slide in begins one frame later, from the right edge.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(Current(), nullptr);
    frames(1, kFrame);  // gone: now it slides in again from the right
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(barrage->isMoving());
    EXPECT_GT(strip->getPositionX(), 640);
    ASSERT_TRUE(FramesUntil([&] { return Current() != nullptr; }, 30));
    EXPECT_EQ(LabelOf(Current())->getString(), "late");
}

TEST_F(SpitslotStrip, WaitingCommentsOutliveTheBarrageAndRunOnTheNextOne) {
    Spitslot::setContext("left over", 1, 0xffffff);
    // Removing the node also takes away the strip that the fixture points to. From here on the
    // test uses only the new barrage, and asks its strip directly instead of calling Current().
    barrage->removeFromParent();  // the screen closed before the strip ran it
    frames(1, kFrame);
    ASSERT_EQ(Spitslot::Waiting().size(), 1u);
    Spitslot* next = Spitslot::create();
    scene->addChild(next);
    // The new barrage finds the comment in the shared queue and slides in for it without another
    // setContext call.
    ASSERT_TRUE(FramesUntil([&] { return next->getStrip()->getChildByTag(Spitslot::kCurrentTag) != nullptr; }, 30));
    auto* marquee = dynamic_cast<Marquee*>(next->getStrip()->getChildByTag(Spitslot::kCurrentTag));
    EXPECT_EQ(LabelOf(marquee)->getString(), "left over");
}

}  // namespace
