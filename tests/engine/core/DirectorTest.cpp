// Director: running, replacing, pushing and popping scenes with the enter/exit order, slide-in
// transitions frame by frame, ending, the animation interval and the text-input hooks.
#include <gtest/gtest.h>

#include <functional>

#include "2d/Transition.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "TestSupport.h"

using namespace engine;
using enginetest::Log;
using enginetest::RecordingScene;

namespace {

// Drives the director by hand, one mainLoop call per frame, so no real time passes and each step
// can be checked. A test requests a scene change, which takes effect only in a following frame,
// and then compares the log the recording scenes share with the expected order of enter, settle,
// exit, cleanup and deletion. Clearing the log between phases leaves just the entries of the next
// step. Slides are checked at chosen fractions of their duration, and the last tests cover paused
// animation and text input.
class DirectorSceneTest : public enginetest::DirectorTest {};

// runWithScene only queues the scene: until the next mainLoop there is no running scene and no
// callback has been made. That first frame both enters and settles the scene, as no transition
// delays the second step.
TEST_F(DirectorSceneTest, FirstSceneStartsOnTheNextFrame) {
    auto* a = RecordingScene::create("A", &log);
    director->runWithScene(a);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_TRUE(log.empty());
    director->mainLoop(kFrame);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_EQ(log, (Log{"enter:A", "settled:A"}));
    EXPECT_FALSE(director->isEnded());
}

// The old scene is left, cleaned up and destroyed before the new one enters, so the two never
// overlap in a plain replacement. The pointer to A is dead after the frame and must not be used in
// later checks.
TEST_F(DirectorSceneTest, ReplaceExitsAndCleansUpTheOldSceneThenEntersTheNew) {
    auto* a = runScene(RecordingScene::create("A", &log));
    a->logDestruction();
    log.clear();
    director->replaceScene(RecordingScene::create("B", &log));
    director->mainLoop(kFrame);
    EXPECT_EQ(log, (Log{"exit:A", "cleanup:A", "deleted:A", "enter:B", "settled:B"}));
    EXPECT_EQ(director->getSceneCount(), 1u);
}

// A suspended scene gets an exit without a cleanup, which is what lets it enter again later.
// Popping does clean up the scene that leaves. Popping the last one leaves nothing to resume, so
// the director ends instead.
TEST_F(DirectorSceneTest, PushSuspendsAndPopResumesAndTheLastPopEnds) {
    runScene(RecordingScene::create("A", &log));
    log.clear();
    director->pushScene(RecordingScene::create("B", &log));
    director->mainLoop(kFrame);
    EXPECT_EQ(log, (Log{"exit:A", "enter:B", "settled:B"}));  // A is kept, not cleaned up
    EXPECT_EQ(director->getSceneCount(), 2u);

    log.clear();
    director->popScene();
    director->mainLoop(kFrame);
    EXPECT_EQ(log, (Log{"exit:B", "cleanup:B", "enter:A", "settled:A"}));

    log.clear();
    director->popScene();
    director->mainLoop(kFrame);
    EXPECT_TRUE(director->isEnded());
    EXPECT_EQ(log, (Log{"exit:A", "cleanup:A"}));
}

// The frame that carries out the end must not run the scene's timer either, because the counter is
// still expected to be zero afterwards.
TEST_F(DirectorSceneTest, EndExitsTheSceneAndDropsTimersAndListeners) {
    Scene* a = runScene(RecordingScene::create("A", &log));
    int fired = 0;
    a->schedule([&](float) { ++fired; }, "t");
    director->getEventDispatcher()->addCustomEventListener("ping", [&](EventCustom*) { ++fired; });
    log.clear();
    director->end();
    director->mainLoop(kFrame);
    EXPECT_TRUE(director->isEnded());
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_EQ(log, (Log{"exit:A", "cleanup:A"}));
    // Calls the dispatcher and the scheduler directly, since an ended director no longer proves
    // anything by running frames. Timer and listener share one counter, so either one surviving
    // would make it non-zero.
    director->getEventDispatcher()->dispatchCustomEvent("ping");
    director->getScheduler()->update(kFrame);
    EXPECT_EQ(fired, 0);
}

// --- Transitions ------------------------------------------------------------------------------

struct SlideCase {
    // Becomes the suffix of the generated test name, so it has to be unique among the cases and
    // free of spaces and punctuation.
    const char* name;
    // Builds the transition under test from its duration in seconds and the entering scene.
    std::function<Scene*(float, Scene*)> make;
    Vec2 inStart;   // where the entering scene starts
    Vec2 outEnd;    // where the leaving scene ends
};

// The director fixture supplies the test base, so only the parameter interface is mixed in here.
class TransitionTest : public enginetest::DirectorTest, public ::testing::WithParamInterface<SlideCase> {};

// The frame that switches scenes adds nothing to the slide's progress, whatever its length. The
// following 0.2, 0.2 and 0.1 seconds make up the full 0.5, giving 40, 80 and 100 percent.
TEST_P(TransitionTest, SlidesInOverItsDurationWithTheEnterExitOrder) {
    const SlideCase& c = GetParam();
    auto* a = runScene(RecordingScene::create("A", &log));
    auto* b = RecordingScene::create("B", &log);
    log.clear();
    Scene* transition = c.make(0.5f, b);
    ASSERT_NE(transition, nullptr);
    director->replaceScene(transition);
    director->mainLoop(0.1f);  // switch: the transition starts
    EXPECT_EQ(director->getRunningScene(), transition);
    EXPECT_TRUE(director->isTransitionRunning());
    // Input stays off for the whole slide, and must be on again once the entering scene has
    // settled.
    EXPECT_FALSE(director->getEventDispatcher()->isInputEnabled());
    EXPECT_EQ(log, (Log{"enter:B"}));
    EXPECT_EQ(b->getPosition(), c.inStart);
    EXPECT_EQ(a->getPosition(), Vec2(0, 0));

    director->mainLoop(0.2f);  // 40 %
    // Movement is linear: at 40 percent the entering scene has 60 percent of its way left. From
    // the left that is -1280 * 0.6 = -768, while the leaving scene is at 1280 * 0.4 = 512, so they
    // stay exactly 1280 apart.
    EXPECT_NEAR(b->getPositionX(), c.inStart.x * 0.6f, 0.01);
    EXPECT_NEAR(b->getPositionY(), c.inStart.y * 0.6f, 0.01);
    EXPECT_NEAR(a->getPositionX(), c.outEnd.x * 0.4f, 0.01);
    EXPECT_NEAR(a->getPositionY(), c.outEnd.y * 0.4f, 0.01);
    EXPECT_EQ(log, (Log{"enter:B"}));

    director->mainLoop(0.2f);  // 80 %
    EXPECT_EQ(director->getRunningScene(), transition);
    director->mainLoop(0.1f);  // 100 %: the leaving scene exits, then the entering one settles
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_FALSE(director->isTransitionRunning());
    EXPECT_TRUE(director->getEventDispatcher()->isInputEnabled());
    // Unlike a plain replacement, A exits only after B has entered and the slide is over, and its
    // cleanup comes after B has settled.
    EXPECT_EQ(log, (Log{"enter:B", "exit:A", "settled:B", "cleanup:A"}));
    EXPECT_EQ(b->getPosition(), Vec2(0, 0));
    EXPECT_EQ(director->getSceneCount(), 1u);
}

// In each case the leaving scene ends opposite to where the entering one starts, so the two move
// together edge to edge. Positive y points up, hence +720 for a start above the screen.
INSTANTIATE_TEST_SUITE_P(
    Slides, TransitionTest,
    ::testing::Values(
        SlideCase{"FromLeft", [](float d, Scene* s) { return TransitionSlideInL::create(d, s); }, Vec2(-1280, 0),
                  Vec2(1280, 0)},
        SlideCase{"FromRight", [](float d, Scene* s) { return TransitionSlideInR::create(d, s); }, Vec2(1280, 0),
                  Vec2(-1280, 0)},
        SlideCase{"FromTop", [](float d, Scene* s) { return TransitionSlideInT::create(d, s); }, Vec2(0, 720),
                  Vec2(0, -720)},
        SlideCase{"FromBottom", [](float d, Scene* s) { return TransitionSlideInB::create(d, s); }, Vec2(0, -720),
                  Vec2(0, 720)}),
    [](const ::testing::TestParamInfo<SlideCase>& info) { return std::string(info.param.name); });

// Replaces the scene while the slide from A to B is still at its start. The log is cleared after B
// has entered, so every entry searched for must come from the second replacement. Only presence is
// checked, which leaves the order of the entries open.
TEST_F(DirectorSceneTest, TransitionCutShortByAnotherReplaceStillExitsEveryScene) {
    auto* a = runScene(RecordingScene::create("A", &log));
    a->logDestruction();
    auto* b = RecordingScene::create("B", &log);
    b->logDestruction();
    director->replaceScene(TransitionSlideInR::create(0.5f, b));
    director->mainLoop(0.1f);
    log.clear();
    director->replaceScene(RecordingScene::create("C", &log));
    director->mainLoop(0.1f);
    director->mainLoop(0.1f);
    // Both half-swapped scenes leave and are freed; C runs settled.
    for (const char* expected : {"exit:A", "cleanup:A", "exit:B", "cleanup:B", "enter:C", "settled:C",
                                 "deleted:A", "deleted:B"})
        EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end()) << expected;
    EXPECT_EQ(director->getRunningScene()->getName(), "C");
    EXPECT_TRUE(director->getEventDispatcher()->isInputEnabled());
}

// The 0.2 second slide needs one frame to switch and two of 0.1 to finish; the fourth is spare.
// The pop has no transition, so a single frame brings A back.
TEST_F(DirectorSceneTest, PushWithTransitionKeepsTheSceneBelow) {
    auto* a = runScene(RecordingScene::create("A", &log));
    log.clear();
    director->pushScene(TransitionSlideInB::create(0.2f, RecordingScene::create("B", &log)));
    for (int i = 0; i < 4; ++i) director->mainLoop(0.1f);
    EXPECT_EQ(log, (Log{"enter:B", "exit:A", "settled:B"}));  // A is not cleaned up
    EXPECT_EQ(director->getSceneCount(), 2u);
    log.clear();
    director->popScene();
    director->mainLoop(0.1f);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_EQ(log, (Log{"exit:B", "cleanup:B", "enter:A", "settled:A"}));
}

// Pushing in mid-slide first completes the slide: A exits, B settles and A is cleaned up. Only
// then is B suspended for C. The stack therefore holds B and C, not the transition, and the pop
// returns to B itself.
TEST_F(DirectorSceneTest, PushDuringATransitionSuspendsTheSceneThatWasEntering) {
    runScene(RecordingScene::create("A", &log));
    auto* b = RecordingScene::create("B", &log);
    director->replaceScene(TransitionSlideInL::create(0.5f, b));
    director->mainLoop(0.1f);
    log.clear();
    director->pushScene(RecordingScene::create("C", &log));
    director->mainLoop(0.1f);
    EXPECT_EQ(log, (Log{"exit:A", "settled:B", "cleanup:A", "exit:B", "enter:C", "settled:C"}));
    EXPECT_EQ(director->getSceneCount(), 2u);
    log.clear();
    director->popScene();
    director->mainLoop(0.1f);
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_EQ(log, (Log{"exit:C", "cleanup:C", "enter:B", "settled:B"}));
}

// --- Time and hooks ---------------------------------------------------------------------------

TEST_F(DirectorSceneTest, StoppedAnimationRunsNoFrames) {
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    director->setAnimationInterval(1.0 / 30);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30);
    // Puts back the interval that the first check of this test expects to find.
    director->setAnimationInterval(1.0 / 60);

    Scene* a = runScene(Scene::create());
    int fired = 0;
    a->schedule([&](float) { ++fired; }, "t");
    director->stopAnimation();
    frames(3);
    EXPECT_EQ(fired, 0);
    director->startAnimation();
    frames(2);
    // Exactly two calls for two frames: the three frames skipped while stopped are not made up
    // for.
    EXPECT_EQ(fired, 2);
}

TEST_F(DirectorSceneTest, TextInputGoesToTheAttachedHandlerAndTheHookFollowsTheKeyboardState) {
    std::vector<bool> hook;
    std::string typed;
    int deletes = 0;
    director->setTextInputStateHook([&](bool active) { hook.push_back(active); });
    director->setTextInputHandler([&](const std::string& text) { typed += text; });
    director->setTextDeleteBackwardHandler([&] { ++deletes; });
    director->startTextInput();
    EXPECT_TRUE(director->isTextInputActive());
    director->dispatchTextInput("ab");
    director->dispatchTextInput("c");
    director->dispatchTextDeleteBackward();
    director->stopTextInput();
    EXPECT_FALSE(director->isTextInputActive());
    EXPECT_EQ(typed, "abc");
    EXPECT_EQ(deletes, 1);
    // The hook is told the new state once per change; dispatching text in between does not call
    // it.
    EXPECT_EQ(hook, (std::vector<bool>{true, false}));
    // The hook refers to a local vector, so it is detached before that vector goes out of scope.
    director->setTextInputStateHook(nullptr);
}

}  // namespace
