// Nodes: child order, lookup, lifecycle, removal, cascading opacity and colour, transforms,
// drawing order and the autorelease pool.
#include <gtest/gtest.h>

#include <cmath>

#include "2d/Layer.h"
#include "TestSupport.h"

using namespace engine;
using enginetest::Log;
using enginetest::RecordingNode;
using enginetest::RecordingScene;

namespace {

class NodeTest : public enginetest::DirectorTest {};

// Turns node pointers into names, so a wrong order is reported in readable form.
std::vector<std::string> names(const std::vector<Node*>& nodes) {
    std::vector<std::string> out;
    for (Node* n : nodes) out.push_back(n->getName());
    return out;
}

// The z values are added interleaved, so the expected list can only come from a sort that keeps
// equal values in arrival order.
TEST_F(NodeTest, ChildrenSortByZAndKeepArrivalOrderForEqualZ) {
    Node* parent = Node::create();
    parent->addChild(Node::create(), 1, "a1");
    parent->addChild(Node::create(), -1, "m1");
    parent->addChild(Node::create(), 0, "z1");
    parent->addChild(Node::create(), 1, "a2");
    parent->addChild(Node::create(), -1, "m2");
    parent->addChild(Node::create(), 0, "z2");
    EXPECT_EQ(names(parent->getChildren()), (std::vector<std::string>{"m1", "m2", "z1", "z2", "a1", "a2"}));

    // Re-ordering into a z moves the child behind those already there.
    parent->getChildByName("a1")->setLocalZOrder(0);
    // The list is unchanged but the grouping is not: "a1" left z 1 and went behind "z1" and "z2"
    // at z 0, which is the same fifth place, with "a2" now alone at z 1.
    EXPECT_EQ(names(parent->getChildren()), (std::vector<std::string>{"m1", "m2", "z1", "z2", "a1", "a2"}));
    // "z1" joins z 1 behind "a2", although it was added to the parent earlier: the time of the
    // last reorder counts, not the time of adding.
    parent->getChildByName("z1")->setLocalZOrder(1);
    EXPECT_EQ(names(parent->getChildren()), (std::vector<std::string>{"m1", "m2", "z2", "a1", "a2", "z1"}));
}

TEST_F(NodeTest, LookupByTagNameAndRecursiveName) {
    Node* root = Node::create();
    Node* panel = Node::create();
    Node* deep = Node::create();
    root->addChild(panel, 0, "panel");
    panel->addChild(deep, 0, "button");
    root->addChild(Node::create(), 0, 42);
    EXPECT_EQ(root->getChildByName("panel"), panel);
    EXPECT_EQ(root->getChildByName("button"), nullptr);  // not a direct child
    EXPECT_EQ(root->getChildByNameRecursive("button"), deep);
    EXPECT_EQ(root->getChildByNameRecursive("missing"), nullptr);
    // Asserted, not just expected, because the next line dereferences the result.
    ASSERT_NE(root->getChildByTag(42), nullptr);
    EXPECT_EQ(root->getChildByTag(42)->getTag(), 42);
    EXPECT_EQ(deep->getParent(), panel);
}

TEST_F(NodeTest, AddingToARunningParentEntersAndRemovingExitsAndCleansUp) {
    auto* scene = runScene(RecordingScene::create("scene", &log));
    // Drops what the scene itself recorded on entering, so the log below holds only the two added
    // nodes.
    log.clear();
    auto* child = RecordingNode::create("child", &log);
    auto* grandchild = RecordingNode::create("grand", &log);
    // Attached while the parent is still off stage, so nothing enters yet; adding the child to the
    // running scene later brings in the whole subtree.
    child->addChild(grandchild);
    scene->addChild(child);
    EXPECT_TRUE(child->isRunning());
    EXPECT_TRUE(grandchild->isRunning());
    // (The probe records after the base call, so children come first.)
    EXPECT_EQ(log, (Log{"enter:grand", "enter:child", "settled:grand", "settled:child"}));

    log.clear();
    // Keeps the child alive for the checks after its parent has let go of it.
    child->retain();
    child->removeFromParent();
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->getParent(), nullptr);
    // The whole subtree exits before any of it is cleaned up, so a node's cleanup runs when its
    // relatives have already left the stage.
    EXPECT_EQ(log, (Log{"exit:child", "exit:grand", "cleanup:child", "cleanup:grand"}));
    child->release();
}

TEST_F(NodeTest, RemovedChildIsFreedAndNodeRemovingASiblingFromOnExitIsSafe) {
    Node* parent = Node::create();
    auto* a = RecordingNode::create("a", &log);
    a->logDestruction();
    parent->addChild(a);
    parent->addChild(Node::create(), 0, "b");
    // Has to come before the pool is cleared: nothing else holds the parent, and it would be freed
    // together with its children.
    parent->retain();
    // Takes away the pool's references, which leaves the parent as the only owner of "a". Without
    // this step the node would outlive removeAllChildren and "deleted:a" would be missing.
    AutoreleasePool::getInstance()->clear();
    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    // There is no "exit:a", because the parent was never on stage. Cleanup still runs, and it
    // comes before the deletion.
    EXPECT_EQ(log, (Log{"cleanup:a", "deleted:a"}));
    parent->release();
}

TEST_F(NodeTest, ChildRemovingItselfFromItsOwnExitIsRemovedOnce) {
    struct SelfRemover : Node {
        int exits = 0;
        void onExit() override {
            ++exits;
            // Re-enters the removal that is calling onExit at this moment. The nested call must
            // not trigger a second exit, which the counter shows, and the outer one must cope with
            // a child that is already detached.
            removeFromParent();  // as a screen's widget might when it leaves
            Node::onExit();
        }
    };
    Scene* scene = runScene(Scene::create());
    // A new object starts with one reference, which autorelease hands to the pool. The retain
    // after it is the test's own, so the node can still be inspected once it is off the scene.
    auto* node = new SelfRemover();
    node->autorelease();
    node->retain();
    scene->addChild(node);
    node->removeFromParent();
    EXPECT_EQ(node->exits, 1);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    node->release();
}

TEST_F(NodeTest, OpacityAndColourCascadeToChildren) {
    Node* panel = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    panel->addChild(child);
    child->addChild(grandchild);
    // Set before the parent's opacity, so the later change has to be combined with a value that is
    // already there: 128 * 128 / 255 is about 64.25, shown as 64. The grandchild is itself opaque
    // and shows the same 64.
    child->setOpacity(128);
    panel->setOpacity(128);
    EXPECT_EQ(panel->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getOpacity(), 128);  // own value unchanged

    panel->setColor(Color3B(255, 0, 128));
    EXPECT_EQ(grandchild->getDisplayedColor(), Color3B(255, 0, 128));

    // A node added later picks up the faded parent.
    Node* late = Node::create();
    panel->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);

    // Stops the child from passing opacity down, but not from receiving it. The grandchild returns
    // to its own 255 and stays there when the panel goes to 0, while the child follows the panel
    // to 0.
    child->setCascadeOpacityEnabled(false);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);
    panel->setOpacity(0);
    EXPECT_EQ(child->getDisplayedOpacity(), 0);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);
}

TEST_F(NodeTest, TransformPlacesAnchorAtPositionWithScaleAndClockwiseRotation) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    Node* node = Node::create();
    parent->addChild(node);
    node->setContentSize(Size(40, 20));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setPosition(10, 10);

    // (20, 10) is the anchor in content units, half of 40 by 20. It has to land on the node's
    // position plus the parent's: (10 + 100, 10 + 50) = (110, 60).
    Vec2 anchorInWorld = node->convertToWorldSpace(Vec2(20, 10));
    EXPECT_NEAR(anchorInWorld.x, 110, 1e-4);
    EXPECT_NEAR(anchorInWorld.y, 60, 1e-4);

    node->setScale(2.0f);
    // The box is in the parent's space, not the world's. Scaled by 2 the node is 80 by 40 and
    // stays centred on (10, 10), so its minimum corner is (10 - 40, 10 - 20) = (-30, -10).
    Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), -30, 1e-4);
    EXPECT_NEAR(box.getMinY(), -10, 1e-4);
    EXPECT_NEAR(box.size.width, 80, 1e-4);
    EXPECT_NEAR(box.size.height, 40, 1e-4);

    // Clockwise: the node's right-hand edge midpoint turns downwards.
    node->setScale(1.0f);
    node->setRotation(90);
    // The point lies 20 to the right of the anchor. With y pointing up, a clockwise quarter turn
    // puts it 20 below: (110, 60 - 20) = (110, 40).
    Vec2 right = node->convertToWorldSpace(Vec2(40, 10));
    EXPECT_NEAR(right.x, 110, 1e-3);
    EXPECT_NEAR(right.y, 40, 1e-3);

    // World -> node is the inverse.
    node->setScale(1.5f, 0.5f);
    node->setRotation(30);
    Vec2 p(123.5f, 77.25f);
    Vec2 back = node->convertToWorldSpace(node->convertToNodeSpace(p));
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
}

TEST_F(NodeTest, VisitDrawsNegativeZFirstThenSelfThenTheRestAndSkipsInvisible) {
    auto* root = RecordingNode::create("root", &log);
    root->addChild(RecordingNode::create("front", &log), 1);
    // Added after "front" but drawn first, so the order comes from z and not from the order of
    // adding.
    root->addChild(RecordingNode::create("back", &log), -1);
    auto* hidden = RecordingNode::create("hidden", &log);
    // This child is visible itself and has to be skipped all the same, because hiding a node hides
    // everything below it.
    hidden->addChild(RecordingNode::create("underHidden", &log));
    hidden->setVisible(false);
    root->addChild(hidden, 0);
    root->addChild(RecordingNode::create("middle", &log), 0);
    root->visit(nullptr, AffineTransform::IDENTITY, 0);
    EXPECT_EQ(log, (Log{"draw:back", "draw:root", "draw:middle", "draw:front"}));

    std::vector<Node*> order;
    // Must match what visit draws, both in order and in leaving out hidden subtrees, so a change
    // to one of the two walks has to be made in the other.
    root->collectDrawOrder(order);
    EXPECT_EQ(names(order), (std::vector<std::string>{"back", "root", "middle", "front"}));
}

TEST_F(NodeTest, AutoreleasedObjectsLiveUntilTheEndOfTheFrame) {
    auto* loose = RecordingNode::create("loose", &log);
    loose->logDestruction();
    auto* kept = RecordingNode::create("kept", &log);
    kept->logDestruction();
    kept->retain();
    EXPECT_TRUE(AutoreleasePool::getInstance()->contains(loose));
    EXPECT_TRUE(log.empty());
    // Only the pool holds "loose", so finishing the frame deletes it. "kept" goes from two
    // references, creation and retain, down to one.
    director->mainLoop(kFrame);
    EXPECT_EQ(log, (Log{"deleted:loose"}));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    // The last reference is gone, so deletion happens inside this call, without waiting for
    // another frame.
    kept->release();
    EXPECT_EQ(log, (Log{"deleted:loose", "deleted:kept"}));
}

TEST_F(NodeTest, NodeTimersWaitUntilTheNodeRunsAndStopOnCleanup) {
    Scene* scene = runScene(Scene::create());
    Node* node = Node::create();
    node->retain();  // survives the frames before it joins the scene
    int fired = 0;
    node->schedule([&](float) { ++fired; }, "tick");
    frames(3);
    EXPECT_EQ(fired, 0);  // not on stage yet
    scene->addChild(node);
    frames(3);
    // Three calls for the three frames on stage: the frames spent waiting are not made up
    // afterwards.
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(node->isScheduled("tick"));
    node->unschedule("tick");
    EXPECT_FALSE(node->isScheduled("tick"));
    node->schedule([&](float) { ++fired; }, 0.1f, "slow");
    // Leaving the scene drops the node's timers even though the test still holds the node. Being
    // kept alive does not keep a timer scheduled.
    node->removeFromParent();
    EXPECT_FALSE(node->isScheduled("slow"));
    node->release();
}

TEST_F(NodeTest, ScheduleUpdateCallsTheOverride) {
    struct Counter : Node {
        int calls = 0;
        float total = 0;
        void update(float dt) override {
            ++calls;
            total += dt;
        }
    };
    Scene* scene = runScene(Scene::create());
    // Built by hand because this local type has no create of its own; once added, the scene keeps
    // it alive when the pool lets go.
    auto* counter = new Counter();
    counter->autorelease();
    scene->addChild(counter);
    counter->scheduleUpdate();
    frames(4);
    EXPECT_EQ(counter->calls, 4);
    EXPECT_NEAR(counter->total, 4 * kFrame, 1e-5);
    counter->unscheduleUpdate();
    // Further frames must leave the count at 4, which shows that the unscheduling took effect.
    frames(2);
    EXPECT_EQ(counter->calls, 4);
}

TEST_F(NodeTest, SceneAndLayerCoverTheDesignSpace) {
    // The flipped y in the mouse test rests on this height of 720.
    EXPECT_EQ(director->getVisibleSize(), Size(1280, 720));
    EXPECT_EQ(director->getVisibleOrigin(), Vec2(0, 0));
    EXPECT_EQ(Scene::create()->getContentSize(), Size(1280, 720));
    EXPECT_EQ(Layer::create()->getContentSize(), Size(1280, 720));
}

}  // namespace
