// Event dispatcher: custom events, priority order (fixed and scene graph), changes during a
// dispatch, visibility rules, touch claiming and swallowing, keyboard and controller listeners.
#include <gtest/gtest.h>

#include "base/Controller.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "TestSupport.h"

using namespace engine;
using enginetest::Log;

namespace {

// Feeds events straight into the dispatcher and checks which listeners react and in what order.
// Listeners append a short text to the log inherited from the director fixture, and a test
// compares the whole log, so a missing, extra or misplaced call fails alike. The helpers register
// named listeners either with a fixed priority or on a node of a running scene. Dispatching calls
// the listeners before it returns, so frames are stepped only where a node has to be freed. The
// touch fixture adds listeners that record every phase of a touch.
class EventTest : public enginetest::DirectorTest {
protected:
    // The base fixture is constructed before this member, so its director can already be used
    // here.
    EventDispatcher* dispatcher = director->getEventDispatcher();
    Scene* scene = nullptr;
    // Scene graph listeners fire only for nodes of a running scene, so every test starts with one.
    void SetUp() override { scene = runScene(Scene::create()); }

    // Registers a listener that logs the given name. Lower numbers are called first, and negative
    // ones come before the scene graph listeners.
    EventListenerCustom* custom(const std::string& event, const std::string& name, int priority) {
        auto* l = EventListenerCustom::create(event, [this, name](EventCustom*) { log.push_back(name); });
        dispatcher->addEventListenerWithFixedPriority(l, priority);
        return l;
    }
    // Registers a listener whose place in the order follows from the node's position in the scene
    // graph. It logs the node's name, so the node has to be named before the event is sent.
    EventListenerCustom* onNode(const std::string& event, Node* node) {
        auto* l = EventListenerCustom::create(event, [this, node](EventCustom* e) {
            EXPECT_EQ(e->getCurrentTarget(), node);
            log.push_back(node->getName());
        });
        dispatcher->addEventListenerWithSceneGraphPriority(l, node);
        return l;
    }
    Node* child(Node* parent, const std::string& name, int z = 0) {
        Node* n = Node::create();
        parent->addChild(n, z, name);
        return n;
    }
};

// Compares pointers, not values: the user data has to arrive as the very address that was passed
// in. Two listeners of the same name both get it, while the listener for the other name would add
// a null entry.
TEST_F(EventTest, CustomEventsReachListenersOfTheirNameWithTheUserData) {
    int payload = 5;
    std::vector<int*> seen;
    dispatcher->addCustomEventListener("login_ok", [&](EventCustom* e) {
        EXPECT_EQ(e->getEventName(), "login_ok");
        seen.push_back(static_cast<int*>(e->getUserData()));
    });
    dispatcher->addCustomEventListener("login_ok", [&](EventCustom* e) { seen.push_back(static_cast<int*>(e->getUserData())); });
    dispatcher->addCustomEventListener("other", [&](EventCustom*) { seen.push_back(nullptr); });
    dispatcher->dispatchCustomEvent("login_ok", &payload);
    EXPECT_EQ(seen, (std::vector<int*>{&payload, &payload}));

    dispatcher->removeCustomEventListeners("login_ok");
    seen.clear();
    dispatcher->dispatchCustomEvent("login_ok", &payload);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(dispatcher->hasEventListener("other"));

    // An event sent while the dispatcher is disabled is dropped, not queued: nothing arrives when
    // it is enabled again, and the next event is delivered just once.
    dispatcher->setEnabled(false);
    dispatcher->dispatchCustomEvent("other");
    dispatcher->setEnabled(true);
    EXPECT_TRUE(seen.empty());
    dispatcher->dispatchCustomEvent("other");
    EXPECT_EQ(seen.size(), 1u);
}

// Listeners are added out of order so that only sorting can give the expected result. Negative
// priorities run first (-10, -3), then the nodes from front to back, then the positive ones (1, 1,
// 5). High has z 5 and leads; a child with z 0 lies in front of its parent and one with z -1
// behind it, which gives lowChild, low, behindLow. Equal priorities keep the order in which they
// were added.
TEST_F(EventTest, FixedPrioritiesAroundSceneGraphListenersTopmostFirst) {
    Node* low = child(scene, "low", 0);
    Node* high = child(scene, "high", 5);
    Node* onTopOfLow = child(low, "lowChild", 0);
    Node* behindLow = child(low, "behindLow", -1);
    custom("e", "fixed5", 5);
    custom("e", "fixed-3", -3);
    custom("e", "fixed1a", 1);
    onNode("e", low);
    onNode("e", behindLow);
    onNode("e", high);
    onNode("e", onTopOfLow);
    custom("e", "fixed-10", -10);
    custom("e", "fixed1b", 1);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"fixed-10", "fixed-3", "high", "lowChild", "low", "behindLow", "fixed1a", "fixed1b",
                        "fixed5"}));
}

TEST_F(EventTest, SceneGraphListenersNeedARunningNodeWithEveryAncestorVisible) {
    Node* panel = child(scene, "panel");
    Node* button = child(panel, "button");
    Node* hidden = child(scene, "hidden");
    onNode("e", button);
    onNode("e", hidden);
    Node* offstage = Node::create();
    offstage->setName("offstage");
    EventListener* offstageListener = onNode("e", offstage);
    // Holds a reference so that the listener can still be queried after its node has been
    // destroyed.
    offstageListener->retain();
    hidden->setVisible(false);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"button"}));

    log.clear();
    // The button's own visible flag is still set; hiding its parent alone must silence it.
    panel->setVisible(false);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_TRUE(log.empty());

    // Removed from the scene: no longer running; destroyed: its listeners go with it.
    panel->setVisible(true);
    // Keeps the button alive outside the scene, so the silence that follows comes from it not
    // running and not from its destruction.
    button->retain();
    button->removeFromParent();
    dispatcher->dispatchCustomEvent("e");
    EXPECT_TRUE(log.empty());
    button->release();
    // Not running only mutes a listener: it stays registered until its node is destroyed.
    EXPECT_TRUE(offstageListener->isRegistered());
    director->mainLoop(kFrame);  // the pool frees offstage, and its listener goes with it
    EXPECT_FALSE(offstageListener->isRegistered());
    offstageListener->release();
}

// Changes made by a running callback obey two rules. A removal counts at once, so second is
// skipped in the same pass. An addition waits for the next dispatch, so added is absent from the
// first log although its priority of 1 would place it before third.
TEST_F(EventTest, RemovingAndAddingDuringADispatch) {
    EventListenerCustom* second = nullptr;
    EventListenerCustom* self = nullptr;
    // The callback captures the pointers by reference, because self is assigned only after create
    // returns and second later still. Both must be set before the dispatch.
    self = EventListenerCustom::create("e", [&](EventCustom*) {
        log.push_back("self");
        dispatcher->removeEventListener(self);  // removes itself while running
        dispatcher->removeEventListener(second);
        custom("e", "added", 1);
    });
    dispatcher->addEventListenerWithFixedPriority(self, 1);
    second = custom("e", "second", 2);
    custom("e", "third", 3);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"self", "third"}));
    log.clear();
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"added", "third"}));
}

TEST_F(EventTest, StopPropagationAndDisabledListeners) {
    auto* first = EventListenerCustom::create("e", [&](EventCustom* e) {
        log.push_back("first");
        e->stopPropagation();
    });
    dispatcher->addEventListenerWithFixedPriority(first, 1);
    custom("e", "second", 2);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"first"}));
    log.clear();
    // A disabled listener is passed over entirely, so it can no longer stop the event and second
    // gets its turn.
    first->setEnabled(false);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"second"}));
}

// --- Touch ------------------------------------------------------------------------------------

class TouchTest : public EventTest {
protected:
    // Records each phase of a touch together with its x position. The claim value is what
    // onTouchBegan returns: a listener that returns false hears nothing more of that touch.
    // Positions are cut to whole numbers to keep the log readable.
    EventListenerTouchOneByOne* probe(Node* node, const std::string& name, bool claim, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name, claim](Touch* t, Event*) {
            log.push_back(name + ":began@" + std::to_string(int(t->getLocation().x)));
            return claim;
        };
        l->onTouchMoved = [this, name](Touch* t, Event*) {
            log.push_back(name + ":moved@" + std::to_string(int(t->getLocation().x)));
        };
        l->onTouchEnded = [this, name](Touch* t, Event*) {
            log.push_back(name + ":ended@" + std::to_string(int(t->getLocation().x)) + " from " +
                          std::to_string(int(t->getStartLocation().x)));
        };
        l->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        dispatcher->addEventListenerWithSceneGraphPriority(l, node);
        return l;
    }
    // Moves one unit per phase, so each log entry shows which position it was given: tap(100)
    // yields 100, 101 and 102, with the start still reported as 100 at the end.
    void tap(float x) {
        dispatcher->dispatchTouch(EventTouch::EventCode::BEGAN, 0, Vec2(x, 10));
        dispatcher->dispatchTouch(EventTouch::EventCode::MOVED, 0, Vec2(x + 1, 10));
        dispatcher->dispatchTouch(EventTouch::EventCode::ENDED, 0, Vec2(x + 2, 10));
    }
};

// The node with the higher z is asked first. It claims and swallows, so bottom does not even see
// the beginning.
TEST_F(TouchTest, SwallowingClaimKeepsTheTouchFromLowerListeners) {
    probe(child(scene, "bottom", 0), "bottom", true, false);
    probe(child(scene, "top", 1), "top", true, true);
    tap(100);
    EXPECT_EQ(log, (Log{"top:began@100", "top:moved@101", "top:ended@102 from 100"}));
}

// Middle is set to swallow but refuses the touch, so bottom is still asked. Move and end then go
// only to the two that claimed, again front to back.
TEST_F(TouchTest, NonSwallowingClaimsAllReceiveTheTouchAndRefusersGetNothingMore) {
    probe(child(scene, "bottom", 0), "bottom", true, false);
    probe(child(scene, "middle", 1), "middle", false, true);  // refuses: swallowing does not apply
    probe(child(scene, "top", 2), "top", true, false);
    tap(5);
    EXPECT_EQ(log, (Log{"top:began@5", "middle:began@5", "bottom:began@5", "top:moved@6", "bottom:moved@6",
                        "top:ended@7 from 5", "bottom:ended@7 from 5"}));
}

// The hidden node lies above top and would claim and swallow, so an entry from top proves that it
// was skipped. Removing top afterwards also drops its claim, and the end of the touch reaches
// nobody.
TEST_F(TouchTest, ListenerRemovedMidTouchGetsNoEndAndInvisibleNodesGetNoBegin) {
    Node* hidden = child(scene, "hidden", 3);
    hidden->setVisible(false);
    probe(hidden, "hidden", true, true);
    auto* top = probe(child(scene, "top", 1), "top", true, false);
    dispatcher->dispatchTouch(EventTouch::EventCode::BEGAN, 0, Vec2(1, 1));
    dispatcher->removeEventListener(top);
    dispatcher->dispatchTouch(EventTouch::EventCode::ENDED, 0, Vec2(1, 1));
    EXPECT_EQ(log, (Log{"top:began@1"}));
}

// Touch 0 was claimed before input went off, so its end is still delivered and the listener is not
// left in mid-touch. Touch 1 begins while input is off and is never seen.
TEST_F(TouchTest, NoNewTouchWhileInputIsOffButAClaimedTouchStillEnds) {
    probe(child(scene, "n"), "n", true, false);
    dispatcher->dispatchTouch(EventTouch::EventCode::BEGAN, 0, Vec2(1, 1));
    dispatcher->setInputEnabled(false);
    dispatcher->dispatchTouch(EventTouch::EventCode::ENDED, 0, Vec2(2, 1));
    dispatcher->dispatchTouch(EventTouch::EventCode::BEGAN, 1, Vec2(3, 1));
    dispatcher->setInputEnabled(true);
    EXPECT_EQ(log, (Log{"n:began@1", "n:ended@2 from 1"}));
}

// --- Keyboard and controllers -----------------------------------------------------------------

TEST_F(EventTest, KeyboardListenersGetPressAndReleaseAndPressesWaitWhileInputIsOff) {
    auto* l = EventListenerKeyboard::create();
    l->onKeyPressed = [&](EventKeyboard::KeyCode k, Event*) { log.push_back("down" + std::to_string(int(k))); };
    l->onKeyReleased = [&](EventKeyboard::KeyCode k, Event*) { log.push_back("up" + std::to_string(int(k))); };
    dispatcher->addEventListenerWithSceneGraphPriority(l, scene);
    // ENTER goes down before input is switched off and its release still arrives, so no key
    // appears stuck. The BACK press made in between is not in the log, even after input is on
    // again.
    dispatcher->dispatchKeyboardEvent(EventKeyboard::KeyCode::KEY_ENTER, true);
    dispatcher->setInputEnabled(false);
    dispatcher->dispatchKeyboardEvent(EventKeyboard::KeyCode::KEY_BACK, true);
    dispatcher->dispatchKeyboardEvent(EventKeyboard::KeyCode::KEY_ENTER, false);
    dispatcher->setInputEnabled(true);
    EXPECT_EQ(log, (Log{"down35", "up35"}));
    dispatcher->removeEventListener(l);
}

TEST_F(EventTest, ControllerListenerSeesConnectionButtonsRepeatAndAxes) {
    auto* l = EventListenerController::create();
    l->onConnected = [&](Controller* c, Event*) { log.push_back("connected" + std::to_string(c->getDeviceId())); };
    l->onDisconnected = [&](Controller* c, Event*) { log.push_back("gone" + std::to_string(c->getDeviceId())); };
    l->onKeyDown = [&](Controller*, int code, Event*) { log.push_back("down" + std::to_string(code)); };
    l->onKeyUp = [&](Controller*, int code, Event*) { log.push_back("up" + std::to_string(code)); };
    l->onKeyRepeat = [&](Controller*, int code, Event*) { log.push_back("repeat" + std::to_string(code)); };
    l->onAxisEvent = [&](Controller* c, int code, Event*) {
        // The event carries only the axis code. The value is read from the controller, which must
        // therefore have stored it before calling the listener.
        log.push_back("axis" + std::to_string(code) + "=" + std::to_string(c->getKeyStatus(code).value));
    };
    dispatcher->addEventListenerWithFixedPriority(l, 1);
    Controller* pad = Controller::connect(3, "pad");
    EXPECT_EQ(Controller::connect(3, "pad"), pad);  // known pads are not announced twice
    pad->receiveButton(Controller::BUTTON_A, true, 1);
    EXPECT_TRUE(pad->getKeyStatus(Controller::BUTTON_A).isPressed);
    pad->receiveKeyRepeat(Controller::BUTTON_A);
    pad->receiveButton(Controller::BUTTON_A, false, 0);
    // The input of 40000 is beyond the limit and is stored as 32767; to_string prints a float with
    // six decimals, hence the zeros in the expected text.
    pad->receiveAxis(Controller::JOYSTICK_LEFT_Y, 40000.0f);  // clamped to full scale
    Controller::disconnect(3);
    EXPECT_EQ(Controller::getControllerByDeviceId(3), nullptr);
    EXPECT_EQ(log, (Log{"connected3", "down1004", "repeat1004", "up1004", "axis1001=32767.000000", "gone3"}));
}

// A change is logged as lost>gained, with a dash for no node, so the first focus reads as "->a".
// Destroying the focused node clears the focus silently: the log has no entry for b losing it.
TEST_F(EventTest, FocusChangesAreAnnouncedAndADestroyedNodeLosesTheFocus) {
    auto* l = EventListenerFocus::create();
    l->onFocusChanged = [&](Node* lost, Node* gained) {
        log.push_back((lost ? lost->getName() : "-") + ">" + (gained ? gained->getName() : "-"));
    };
    dispatcher->addEventListenerWithFixedPriority(l, 1);
    Node* a = child(scene, "a");
    Node* b = child(scene, "b");
    dispatcher->setFocusedNode(a);
    dispatcher->setFocusedNode(a);  // no change, no event
    dispatcher->setFocusedNode(b);
    EXPECT_EQ(dispatcher->getFocusedNode(), b);
    b->removeFromParent();
    // Removal from the parent alone is not relied on here; the frame lets the pool release its
    // reference first.
    director->mainLoop(kFrame);  // b is freed
    EXPECT_EQ(dispatcher->getFocusedNode(), nullptr);
    EXPECT_EQ(log, (Log{"->a", "a>b"}));
}

}  // namespace
