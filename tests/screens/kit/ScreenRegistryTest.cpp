// Screens by class name: creation, refusal of an unknown class, and replacing the running scene.
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "ScreenRegistry.h"
#include "2d/Transition.h"

namespace {

// Exercises making screens from a class name and switching to them through the director. The scene
// classes report fixed names, so a test tells which screen is running by comparing getTypeName().
// Names are registered first, then GoToScreen requests one of them, and frames of the main loop
// carry the change out, through a transition scene when a slide was asked for. The registry is
// shared by the tests, so the fixture empties it before and after each one.
class NamedScene : public engine::Scene {
public:
    static NamedScene* create() {
        ++made;
        auto* s = new NamedScene();
        s->init();
        // Leaves the new scene to the autorelease pool, so whoever wants to keep it must retain
        // it.
        s->autorelease();
        return s;
    }
    const char* getTypeName() const override { return "NamedScene"; }
    static int made;
};
int NamedScene::made = 0;

// Scenes told apart by their class name.
template <int N>
class Numbered : public engine::Scene {
public:
    static Numbered* create() {
        auto* s = new Numbered();
        s->init();
        s->autorelease();
        return s;
    }
    // N must be 0 to 2, the valid indexes of kNames; Numbered<1> reports SceneB.
    const char* getTypeName() const override { return kNames[N]; }
    static constexpr const char* kNames[] = {"SceneA", "SceneB", "SceneC"};
};

class ScreenRegistryTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // A name left from an earlier test would make RegisterScreen return false for it here.
        kit::ClearScreens();
    }
    void TearDown() override {
        kit::ClearScreens();
        ScreenFixture::TearDown();
    }
};

TEST_F(ScreenRegistryTest, RegisteredClassesAreMadeAndUnknownOnesRefused) {
    EXPECT_TRUE(kit::RegisterScreen<NamedScene>("NamedScene"));
    EXPECT_FALSE(kit::RegisterScreen<NamedScene>("NamedScene"));  // once per name
    EXPECT_FALSE(kit::RegisterScreen("", [] { return static_cast<engine::Scene*>(NamedScene::create()); }));
    EXPECT_FALSE(kit::RegisterScreen("Empty", kit::ScreenFactory()));
    EXPECT_TRUE(kit::IsScreenRegistered("NamedScene"));
    // The refused calls above must leave no entry behind, not even for "Empty".
    EXPECT_EQ(kit::RegisteredScreens(), std::vector<std::string>{"NamedScene"});

    // Reset after registering, so the final count of 1 covers just the two CreateScreen calls: one
    // scene for the known name, none for the unknown one.
    NamedScene::made = 0;
    engine::Scene* scene = kit::CreateScreen("NamedScene");
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->getTypeName(), "NamedScene");
    EXPECT_EQ(kit::CreateScreen("CNoSuchScene"), nullptr);
    EXPECT_EQ(NamedScene::made, 1);
}

TEST_F(ScreenRegistryTest, GoToScreenReplacesTheRunningSceneOrChangesNothing) {
    ASSERT_TRUE(kit::RegisterScreen<NamedScene>("NamedScene"));
    engine::Scene* first = runEmptyScene();
    EXPECT_FALSE(kit::GoToScreen("CNoSuchScene", kit::Slide::FromTop));
    // Gives a wrongly accepted change time to show before the running scene is compared.
    Advance(1);
    EXPECT_EQ(Running(), first);

    ASSERT_TRUE(kit::GoToScreen("NamedScene", kit::Slide::FromTop));
    // During a slide the running scene is the transition, so frames are run until the screen
    // itself is on stage.
    ASSERT_TRUE(runUntil([this] { return Running() && std::string(Running()->getTypeName()) == "NamedScene"; }, 5, kFrame));
    ASSERT_TRUE(kit::GoToScreen("NamedScene", kit::Slide::None));
    director->mainLoop(kFrame);
    EXPECT_STREQ(Running()->getTypeName(), "NamedScene");
}

// One change wins: a second request while the first is pending (not yet switched, or its slide
// still running) is refused, unless it comes from the arriving scene or is stronger; once the
// first has arrived, a new change is taken.
TEST_F(ScreenRegistryTest, AScreenChangeWinsOverALaterOneUntilItHasArrived) {
    ASSERT_TRUE(kit::RegisterScreen<Numbered<0>>("SceneA"));
    ASSERT_TRUE(kit::RegisterScreen<Numbered<1>>("SceneB"));
    ASSERT_TRUE(kit::RegisterScreen<Numbered<2>>("SceneC"));
    enum class From { Leaving, Arriving };
    struct Case {
        const char* what;
        kit::Slide firstSlide;
        int framesBetween;  // frames of the clock between the two requests
        From from;
        kit::Change second;
        bool secondTaken;
        const char* endsOn;
    } cases[] = {
        {"a later change while the first waits for its frame", kit::Slide::None, 0, From::Leaving, kit::Change::Normal,
         false, "SceneA"},
        {"a later change during the first's slide", kit::Slide::FromTop, 5, From::Leaving, kit::Change::Normal, false,
         "SceneA"},
        {"a stronger change during the slide", kit::Slide::FromTop, 5, From::Leaving, kit::Change::Closed, true,
         "SceneB"},
        {"a stronger change before the switch", kit::Slide::None, 0, From::Leaving, kit::Change::Closed, true, "SceneB"},
        {"the arriving scene moves on during its slide", kit::Slide::FromTop, 5, From::Arriving, kit::Change::Normal,
         true, "SceneB"},
        {"a change after the first arrived", kit::Slide::FromTop, 30, From::Leaving, kit::Change::Normal, true,
         "SceneB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runEmptyScene();
        ASSERT_FALSE(kit::IsScreenChangePending()) << "the director was given a scene directly";
        ASSERT_TRUE(kit::GoToScreen("SceneA", c.firstSlide));
        EXPECT_TRUE(kit::IsScreenChangePending());
        // 0 frames leave the first change still queued, 5 land inside the slide and 30 are past
        // its end.
        for (int i = 0; i < c.framesBetween; ++i) director->mainLoop(kFrame);
        engine::Scene* arriving = nullptr;
        // In mid-slide the running scene only wraps SceneA, which has to be taken out of the
        // transition to serve as the origin of a request.
        if (auto* t = dynamic_cast<engine::TransitionScene*>(Running())) arriving = t->getInScene();
        else arriving = Running();
        // Null means the request does not come from the arriving scene. With 5 frames and a normal
        // change, null is refused and the case ends on SceneA; passing SceneA itself is accepted
        // and ends on SceneB.
        const engine::Scene* from = c.from == From::Arriving ? arriving : nullptr;
        EXPECT_EQ(kit::GoToScreen("SceneB", kit::Slide::None, from, c.second), c.secondTaken);
        // Both checks are needed: without a slide no transition runs, yet the next scene may still
        // be waiting for its frame.
        ASSERT_TRUE(runUntil([&] { return !director->isTransitionRunning() && !director->getNextScene(); }, 5, kFrame));
        EXPECT_STREQ(Running()->getTypeName(), c.endsOn);
        EXPECT_FALSE(kit::IsScreenChangePending());
        // Settled: the next change is taken, even a normal one after a stronger one.
        EXPECT_TRUE(kit::GoToScreen("SceneC", kit::Slide::None));
        // Without a slide, one frame is enough to complete the switch.
        director->mainLoop(kFrame);
        EXPECT_STREQ(Running()->getTypeName(), "SceneC");
    }
}

}  // namespace
