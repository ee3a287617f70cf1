/*
 * Runs the small on-screen helpers frame by frame and checks how they size, move, fade and remove
 * themselves. The toast and the marquee take themselves out of the scene when done, so the tests
 * retain them first and release them at the end; without that, asking for the parent would touch a
 * freed object. Widths are estimated from the character count, and the expected frame numbers
 * follow from those estimates. The progress dialog and the text tip stay in the scene and are
 * checked through their visibility, opacity and background size.
 */
#include <gtest/gtest.h>

#include "Tips.h"
#include "AppUiFixture.h"
#include "layout/ActionTimeline.h"
#include "render/Label.h"
#include "render/Scale9Sprite.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

namespace {

using TipsTest = uitest::AppUiFixture;

// --- NoteTip ----------------------------------------------------------------------------------------

struct ToastCase {
    size_t characters;
    float width, height;
};

class ToastSize : public ::testing::TestWithParam<ToastCase> {};

// The estimate is 30 points a character. 20 characters give 600, which is over 250, so the width
// is 600 + 20 = 620. An empty text still gets the minimum of 270, and the height stays 40 in all
// rows.
TEST_P(ToastSize, FollowsTheCharacterEstimate) {
    const ToastCase c = GetParam();
    EXPECT_EQ(NoteTip::SizeFor(c.characters), engine::Size(c.width, c.height));
}

// 8 characters: 240 <= 250, the minimum 270; 9: 270 > 250, so 270 + 20.
INSTANTIATE_TEST_SUITE_P(Widths, ToastSize,
                         ::testing::Values(ToastCase{0, 270, 40}, ToastCase{8, 270, 40}, ToastCase{9, 290, 40},
                                           ToastCase{20, 620, 40}));

TEST_F(TipsTest, ToastSitsNearTheBottomAndRemovesItselfAfterItsAnimation) {
    engine::Scene* scene = runEmptyScene();
    NoteTip* tip = NoteTip::show("Saved");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->getParent(), scene);
    auto* sprite = dynamic_cast<engine::Scale9Sprite*>(tip->getChildByTag(NoteTip::kSpriteTag));
    ASSERT_NE(sprite, nullptr);
    // "Saved" has 5 characters, an estimate of 150, so the toast has the minimum width. It is
    // centred on the 1280 wide screen at x = 640.
    EXPECT_EQ(sprite->getContentSize(), engine::Size(270, 40));
    EXPECT_EQ(sprite->getPosition(), engine::Vec2(640, 60));
    ASSERT_NE(sprite->getChildByTag(NoteTip::kLabelTag), nullptr);
    EXPECT_EQ(sprite->getOpacity(), 0);
    tip->retain();
    frames(30, kFrame);  // 1 s: faded in
    EXPECT_EQ(sprite->getOpacity(), 255);
    EXPECT_EQ(tip->getParent(), scene);
    // 110 frames in all, about 3.67 s.
    frames(80, kFrame);  // past 3.5 s
    EXPECT_EQ(tip->getParent(), nullptr);
    tip->release();
}

// --- Marquee ----------------------------------------------------------------------------------------

class Completion : public engine::Ref {
public:
    // Has the signature that callfuncN_selector needs. It only counts, so a test can tell a
    // missing call from a repeated one.
    void Done(engine::Node*) { ++calls; }
    int calls = 0;
};

struct PassCase {
    int loopCount;
    int passes;
};

class MarqueePasses : public uitest::AppUiFixture, public ::testing::WithParamInterface<PassCase> {};

// The label must pass -60: after 13 frames it is at 1280 - 1300 = -20, after 14 at -120. Each
// further pass starts again at 1280, so three passes take 42 frames. Loop counts of 0 and below
// still give one pass.
TEST_P(MarqueePasses, CrossesTheScreenThatManyTimesThenLeaves) {
    const PassCase c = GetParam();
    engine::Scene* scene = runEmptyScene();
    Completion target;
    // "abc" at size 20: an estimated width of 60; at -100 a frame a pass from x = 1280 takes 14 frames.
    Marquee* marquee = Marquee::create("abc", "DejaVuSans", 20, engine::Color3B(255, 255, 255));
    ASSERT_NE(marquee, nullptr);
    EXPECT_EQ(marquee->getChildByTag(Marquee::kLabelTag)->getPositionX(), 1280);
    marquee->setSpeed(-100);
    marquee->setLoopCount(c.loopCount);
    marquee->setCallBackFuncN(&target, callfuncN_selector(Completion::Done));
    scene->addChild(marquee);
    marquee->retain();
    int frame = 0;
    // The bound of 200 ends the loop if the marquee fails to leave, so the test fails instead of
    // hanging.
    while (marquee->getParent() && frame < 200) {
        frames(1, kFrame);
        ++frame;
    }
    EXPECT_EQ(frame, 14 * c.passes);
    EXPECT_EQ(marquee->getParent(), nullptr);
    // The callback comes once at the very end, not once a pass.
    EXPECT_EQ(target.calls, 1);
    marquee->release();
}

INSTANTIATE_TEST_SUITE_P(LoopCounts, MarqueePasses,
                         ::testing::Values(PassCase{0, 1}, PassCase{1, 1}, PassCase{-3, 1}, PassCase{3, 3}));

TEST_F(TipsTest, MarqueeWithATargetButNoMethodIsStillRemoved) {
    engine::Scene* scene = runEmptyScene();
    Completion target;
    Marquee* marquee = Marquee::create("go", "DejaVuSans", 20, engine::Color3B(255, 0, 0));
    // "go" has an estimated width of 40. At 400 a frame the label is at 80 after three frames and
    // at -320 after four, so ten frames are more than enough.
    marquee->setSpeed(-400);
    marquee->setCallBackFuncN(&target, nullptr);
    scene->addChild(marquee);
    marquee->retain();
    frames(10, kFrame);
    EXPECT_EQ(marquee->getParent(), nullptr);
    EXPECT_EQ(target.calls, 0);
    marquee->release();
}

TEST_F(TipsTest, MarqueeMovingRightRestartsAtZero) {
    engine::Scene* scene = runEmptyScene();
    Marquee* marquee = Marquee::create("abc", "DejaVuSans", 20, engine::Color3B(255, 255, 255));
    marquee->setSpeed(100);
    // A second pass is needed here: with a single one the marquee would leave the scene after this
    // frame and there would be no restart to see.
    marquee->setLoopCount(2);
    scene->addChild(marquee);
    engine::Node* label = marquee->getChildByTag(Marquee::kLabelTag);
    frames(1, kFrame);  // 1380 > 60 + 1280: the first pass ends at once
    EXPECT_EQ(label->getPositionX(), 0);
    EXPECT_EQ(marquee->getParent(), scene);
}

// --- CProgressDialog ----------------------------------------------------------------------------------

TEST_F(TipsTest, ProgressDialogStartsHiddenAndShowAndDismissAreIdempotent) {
    engine::Scene* scene = runEmptyScene();
    CProgressDialog* progress = CProgressDialog::create();
    ASSERT_NE(progress, nullptr);
    scene->addChild(progress);
    EXPECT_FALSE(progress->isVisible());
    // Dismissing a dialog that was not shown must be harmless, so callers need not check its state
    // first.
    progress->dismiss();
    EXPECT_FALSE(progress->isVisible());
    progress->show();
    progress->show();
    EXPECT_TRUE(progress->isVisible());
    const float before = progress->m_pProgressBk->getRotation();
    frames(15, kFrame);
    EXPECT_NE(progress->m_pProgressBk->getRotation(), before);  // the spinner's timeline plays
    progress->dismiss();
    progress->dismiss();
    EXPECT_FALSE(progress->isVisible());
}

// --- TextTip -----------------------------------------------------------------------------------------

TEST_F(TipsTest, TextTipSizeFollowsOnlyItsTextAndFadesFromFull) {
    engine::Scene* scene = runEmptyScene();
    TextTip* tip = TextTip::create();
    ASSERT_NE(tip, nullptr);
    scene->addChild(tip);
    tip->setBackGroundImage("general/img/marquee.png", engine::Rect(12, 12, 8, 8));
    tip->setFadeTime(1.0f);
    tip->setString("Network is slow");
    const engine::Size text = tip->m_pText->getContentSize();
    // The background adds 20 to the measured width of the text and 30 to its height.
    const engine::Size expected(text.width + 20, text.height + 30);
    EXPECT_EQ(tip->m_pBackground->getContentSize(), expected);
    // The size belongs to the text, so a size set from outside is ignored and the background keeps
    // its own.
    tip->setContentSize(engine::Size(999, 999));
    EXPECT_NE(tip->getContentSize(), engine::Size(999, 999));
    EXPECT_EQ(tip->m_pBackground->getContentSize(), expected);

    EXPECT_EQ(tip->getOpacity(), 255);
    // 15 frames are half of the 1 s fade, so the opacity is between the two ends. The next 20
    // bring the total to 35 frames, past the end of it.
    frames(15, kFrame);
    EXPECT_LT(tip->getOpacity(), 255);
    EXPECT_GT(tip->getOpacity(), 0);
    frames(20, kFrame);
    EXPECT_EQ(tip->getOpacity(), 0);
    tip->setString("Again");  // fully visible again at once
    EXPECT_EQ(tip->getOpacity(), 255);
    EXPECT_EQ(tip->getString(), "Again");

    // A new font size measures the text again and resizes the background without another
    // setString.
    tip->setFontSize(40);
    EXPECT_GT(tip->m_pBackground->getContentSize().height, expected.height);
}

}  // namespace
