// Screens by class name: creation, refusal of an unknown class, and replacing the running scene.
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "ScreenRegistry.h"

namespace {

// Registers a scene class under a name, then creates or runs it by that name and checks which
// requests are refused. The registry is reached through free functions and shared by the tests, so
// the fixture empties it before and after each one. NamedScene gives the evidence: its counter
// shows how many instances were made, and its type name tells which scene the director is running.
class NamedScene : public engine::Scene {
public:
    static NamedScene* create() {
        ++made;
        auto* s = new NamedScene();
        s->init();
        s->autorelease();
        return s;
    }
    const char* getTypeName() const override { return "NamedScene"; }
    static int made;
};
int NamedScene::made = 0;

class ScreenRegistryTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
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
    EXPECT_EQ(kit::RegisteredScreens(), std::vector<std::string>{"NamedScene"});

    // Registering may not build a scene, so counting starts here; of the two requests below just
    // the known name makes one.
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
    // A frame has to pass before a queued replacement would show.
    Advance(1);
    EXPECT_EQ(Running(), first);

    ASSERT_TRUE(kit::GoToScreen("NamedScene", kit::Slide::FromTop));
    // The slide needs an unstated number of frames, so the test runs until the new scene is
    // current.
    ASSERT_TRUE(runUntil([this] { return Running() && std::string(Running()->getTypeName()) == "NamedScene"; }));
    ASSERT_TRUE(kit::GoToScreen("NamedScene", kit::Slide::None));
    director->mainLoop(kFrame);
    EXPECT_STREQ(Running()->getTypeName(), "NamedScene");
}

}  // namespace
