// Actions: values at known frames (with easing), composition of sequence, spawn and repeat,
// stopping (also from inside a call-back), and actions of nodes that are not running yet.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "2d/ActionEase.h"
#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "2d/ActionManager.h"
#include "TestSupport.h"

using namespace engine;
using enginetest::Log;

namespace {

// Runs actions on a node in a live scene, moves the director on in steps of a tenth of a second
// and reads the node's state after given frames. With this step a one-second action ends at frame
// 10, so expected values can be worked out by hand. The first frame after runAction already counts
// in full: a move of 100 in one second stands at 10 after it. Simple actions are checked from a
// table of cases; composition, stopping and node lifetime have tests of their own.
constexpr float kDt = 0.1f;
const float kPi = std::acos(-1.0f);

class ActionTest : public enginetest::DirectorTest {
protected:
    // Plain pointers without a reference of their own: the node lives as long as the scene holds
    // it as a child.
    Scene* scene = nullptr;
    Node* node = nullptr;
    void SetUp() override {
        scene = runScene(Scene::create());
        node = Node::create();
        scene->addChild(node);
    }
    void step(int n) { frames(n, kDt); }
};

// --- Values at known frames ---------------------------------------------------------------------

struct ValueCase {
    const char* name;
    // Sets the node's state before the action starts; null leaves a fresh node as it is.
    std::function<void(Node*)> prepare;
    // A factory instead of a finished action, because the table is built before any fixture
    // exists.
    std::function<Action*()> make;
    std::function<float(Node*)> read;
    // Frames count from the start of the action and must ascend. The last must be the frame in
    // which the action ends, since the test then expects none to be running.
    std::vector<std::pair<int, float>> expected;  // (frames run so far, value)
};

class ActionValueTest : public ActionTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ActionValueTest, HasTheExpectedValueAtEachFrame) {
    const ValueCase& c = GetParam();
    if (c.prepare) c.prepare(node);
    node->runAction(c.make());
    int done = 0;
    for (auto [frame, value] : c.expected) {
        // Steps only the difference to the previous entry: for frames 1, 5 and 10 it runs 1, 4 and
        // 5 frames.
        step(frame - done);
        done = frame;
        EXPECT_NEAR(c.read(node), value, 0.01) << "after " << frame << " frames";
    }
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << "finished after its duration";
}

float posX(Node* n) { return n->getPositionX(); }
float posY(Node* n) { return n->getPositionY(); }

// Some values need a word. MoveByFromOffset starts at y 10 and has done a fifth of its -50 after
// one frame, which gives 0. RotateTo goes from 350 to 10 by adding 20, so it ends at 370 and is
// not wrapped to 10. ScaleBy takes 2 to 2 * 1.5 = 3, with 2.5 halfway. FadeOut halfway is 127.5,
// rounded to 128. Blink hides the node first in each half-second blink and then shows it again.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionValueTest,
    ::testing::Values(
        ValueCase{"MoveTo", nullptr, [] { return MoveTo::create(1, Vec2(100, 0)); }, posX,
                  {{1, 10}, {5, 50}, {10, 100}}},
        ValueCase{"MoveByFromOffset", [](Node* n) { n->setPosition(10, 10); },
                  [] { return MoveBy::create(0.5f, Vec2(0, -50)); }, posY, {{1, 0}, {5, -40}}},
        ValueCase{"ScaleTo", nullptr, [] { return ScaleTo::create(0.4f, 3); },
                  [](Node* n) { return n->getScaleY(); }, {{2, 2}, {4, 3}}},
        ValueCase{"FadeOut", nullptr, [] { return FadeOut::create(1); },
                  [](Node* n) { return float(n->getOpacity()); }, {{5, 128}, {10, 0}}},
        ValueCase{"FadeInFromCurrent", [](Node* n) { n->setOpacity(55); }, [] { return FadeIn::create(1); },
                  [](Node* n) { return float(n->getOpacity()); }, {{5, 155}, {10, 255}}},
        ValueCase{"RotateBy", nullptr, [] { return RotateBy::create(1, 90); },
                  [](Node* n) { return n->getRotation(); }, {{5, 45}, {10, 90}}},
        ValueCase{"RotateToTakesTheShortWay", [](Node* n) { n->setRotation(350); },
                  [] { return RotateTo::create(1, 10); }, [](Node* n) { return n->getRotation(); },
                  {{5, 360}, {10, 370}}},
        ValueCase{"ScaleByMultiplies", [](Node* n) { n->setScale(2); }, [] { return ScaleBy::create(1, 1.5f); },
                  [](Node* n) { return n->getScaleX(); }, {{5, 2.5f}, {10, 3}}},
        ValueCase{"EaseSineInOut", nullptr,
                  [] { return EaseSineInOut::create(MoveTo::create(1, Vec2(100, 0))); }, posX,
                  {{5, 50}, {10, 100}}},
        ValueCase{"EaseSineIn", nullptr, [] { return EaseSineIn::create(MoveTo::create(1, Vec2(100, 0))); },
                  posX, {{5, 100 * (1 - std::cos(kPi / 4))}, {10, 100}}},
        ValueCase{"EaseSineOut", nullptr, [] { return EaseSineOut::create(MoveTo::create(1, Vec2(100, 0))); },
                  posX, {{2, 100 * std::sin(0.2f * kPi / 2)}, {5, 100 * std::sin(kPi / 4)}, {10, 100}}},
        ValueCase{"BlinkRestoresVisibility", nullptr, [] { return Blink::create(1, 2); },
                  [](Node* n) { return n->isVisible() ? 1.0f : 0.0f; },
                  {{1, 0}, {3, 1}, {7, 0}, {8, 1}, {10, 1}}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// --- Composition ----------------------------------------------------------------------------------

TEST_F(ActionTest, SequenceRunsInOrderAndCallsEachCallbackOnceAtItsTime) {
    std::vector<std::pair<std::string, int>> calls;
    // The callbacks capture frame by reference and it is also the loop variable below, so each
    // call records the frame in which it happened.
    int frame = 0;
    node->runAction(Sequence::create(MoveBy::create(0.2f, Vec2(10, 0)),
                                     CallFunc::create([&] { calls.push_back({"a", frame}); }),
                                     DelayTime::create(0.2f),
                                     CallFuncN::create([&](Node* n) {
                                         EXPECT_EQ(n, node);
                                         calls.push_back({"b", frame});
                                     }),
                                     MoveBy::create(0.2f, Vec2(0, 10)), nullptr));
    std::vector<Vec2> positions;
    // The sequence takes 6 frames: two moving, two waiting, two moving. The two extra frames would
    // reveal a callback that fires again.
    for (frame = 1; frame <= 8; ++frame) {
        step(1);
        positions.push_back(node->getPosition());
    }
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{"a", 2}, {"b", 4}}));
    // positions[i] is the position after frame i + 1, so positions[3] belongs to frame 4, the end
    // of the delay.
    EXPECT_NEAR(positions[0].x, 5, 1e-3);
    EXPECT_NEAR(positions[1].x, 10, 1e-3);
    EXPECT_NEAR(positions[3].y, 0, 1e-3);  // still waiting
    EXPECT_NEAR(positions[4].y, 5, 1e-3);
    EXPECT_NEAR(positions[5].y, 10, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, InstantActionsInASequence) {
    // The delay of 0.15 ends in the middle of the second frame. Place and Show take no time, so
    // both still happen in that frame.
    node->runAction(Sequence::create(Hide::create(), DelayTime::create(0.15f), Place::create(Vec2(7, 8)),
                                     Show::create(), nullptr));
    step(1);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    step(1);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
}

TEST_F(ActionTest, SpawnRunsTogetherAndLastsAsLongAsTheLongest) {
    int calls = 0;
    node->runAction(Spawn::create(MoveBy::create(0.2f, Vec2(10, 0)), FadeOut::create(0.4f),
                                  CallFunc::create([&] { ++calls; }), nullptr));
    step(1);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-3);
    // A quarter of the fade is done: 255 * 0.75 = 191.25.
    EXPECT_NEAR(node->getOpacity(), 191, 1);
    step(1);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
    // The move is finished, but the spawn counts as one action and goes on until the fade ends at
    // frame 4.
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    step(2);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatRestartsItsActionTheGivenNumberOfTimes) {
    std::vector<int> callFrames;
    int frame = 0;
    node->runAction(Repeat::create(
        Sequence::create(MoveBy::create(0.2f, Vec2(1, 0)), CallFunc::create([&] { callFrames.push_back(frame); }),
                         nullptr),
        3));
    for (frame = 1; frame <= 8; ++frame) step(1);
    // Three rounds of two frames each. The moves are relative, so they add up to x = 3.
    EXPECT_EQ(callFrames, (std::vector<int>{2, 4, 6}));
    EXPECT_NEAR(node->getPositionX(), 3, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatForeverKeepsItsRhythmUntilStopped) {
    std::vector<int> callFrames;
    int frame = 0;
    Action* forever = RepeatForever::create(
        Sequence::create(DelayTime::create(0.3f), CallFunc::create([&] { callFrames.push_back(frame); }), nullptr));
    node->runAction(forever);
    for (frame = 1; frame <= 10; ++frame) step(1);
    // A restart that cost a frame would shift the later calls, to 3 and 7 for instance.
    EXPECT_EQ(callFrames, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopAction(forever);
    step(5);
    EXPECT_EQ(callFrames.size(), 3u);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CloneRunsIndependentlyOnAnotherNode) {
    Node* other = Node::create();
    scene->addChild(other);
    auto* move = MoveBy::create(0.2f, Vec2(10, 0));
    // An action keeps the progress of its own run, so every further use needs a clone. The
    // original and a clone in sequence move this node by 10 twice.
    node->runAction(Sequence::create(move, move->clone()));  // the list needs no terminator
    other->runAction(move->clone());
    step(4);
    EXPECT_NEAR(node->getPositionX(), 20, 1e-3);
    EXPECT_NEAR(other->getPositionX(), 10, 1e-3);
}

// --- Stopping ---------------------------------------------------------------------------------

TEST_F(ActionTest, StopByTagAndStopAll) {
    auto* a = MoveBy::create(1, Vec2(10, 0));
    a->setTag(7);
    auto* b = FadeOut::create(1);
    b->setTag(8);
    node->runAction(a);
    node->runAction(b);
    node->runAction(RotateBy::create(1, 90));
    EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
    EXPECT_EQ(node->getActionByTag(8), b);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    step(1);
    // The move was stopped before its first frame, so it left no trace, while the fade beside it
    // went on.
    EXPECT_EQ(node->getPositionX(), 0);
    EXPECT_LT(node->getOpacity(), 255);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // Stopping freezes the node where it is: the rotation is neither finished nor undone.
    float rotation = node->getRotation();
    step(2);
    EXPECT_EQ(node->getRotation(), rotation);
}

TEST_F(ActionTest, CallbackThatStopsEverythingEndsTheSequenceAtOnce) {
    // The callback stops the very sequence that is being stepped, and its remaining move must not
    // start. The second sequence ends with it; left running, it would have reached y 10 within the
    // three frames.
    node->runAction(Sequence::create(CallFunc::create([&] { node->stopAllActions(); }),
                                     MoveBy::create(0.2f, Vec2(10, 0)), nullptr));
    node->runAction(Sequence::create(DelayTime::create(0.1f), MoveBy::create(0.1f, Vec2(0, 10)), nullptr));
    step(3);
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, NodeRemovingItselfFromItsLastReferenceIsSafe) {
    auto* probe = enginetest::RecordingNode::create("probe", &log);
    probe->logDestruction();
    scene->addChild(probe);
    int after = 0;
    // RemoveSelf drops the last reference, so the node is destroyed while its own sequence is
    // being stepped. The callback behind it must therefore not run.
    probe->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                      CallFunc::create([&] { ++after; }), nullptr));
    step(1);  // the frame's autorelease pool had already let go: the parent held the last reference
    EXPECT_EQ(scene->getChildByName("probe"), nullptr);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(log.back(), "deleted:probe");
}

TEST_F(ActionTest, ActionsOfANodeOffStageWaitUntilItEnters) {
    Node* offstage = Node::create();
    // The node has no parent yet, so without this reference the autorelease pool would free it
    // during the frames below. The release at the end balances it.
    offstage->retain();
    offstage->runAction(MoveBy::create(0.2f, Vec2(10, 0)));
    step(3);
    EXPECT_EQ(offstage->getPositionX(), 0);
    scene->addChild(offstage);
    step(1);
    // The three frames off stage did not count: after one frame on stage the move is at 0.1 of 0.2
    // seconds, half of 10.
    EXPECT_NEAR(offstage->getPositionX(), 5, 1e-3);
    offstage->removeFromParentAndCleanup(false);  // exit without cleanup: paused, kept
    step(2);
    EXPECT_NEAR(offstage->getPositionX(), 5, 1e-3);
    EXPECT_EQ(offstage->getNumberOfRunningActions(), 1u);
    offstage->release();
}

}  // namespace
