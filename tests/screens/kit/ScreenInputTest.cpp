// The input plumbing: keys, pad buttons and the stick reach the screen's handlers while it is on
// stage, the "any input" hook sees every event, and detaching removes exactly those listeners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "ScreenInput.h"

namespace {

// A screen of the convention that records the operations it is asked for.
class RecordingScene : public engine::Scene {
public:
    static RecordingScene* create() {
        auto* s = new RecordingScene();
        s->init();
        s->autorelease();
        return s;
    }
    void FocusMoveUp() { log.push_back("up"); }
    void FocusMoveDown() { log.push_back("down"); }
    void FocusMoveLeft() { log.push_back("left"); }
    void FocusMoveRight() { log.push_back("right"); }
    void FocusEnter() { log.push_back("enter"); }
    void keyBackClicked() { log.push_back("back"); }
    void OnKeyDown(kit::KeyCode k, engine::Event*) { kit::ConventionKeyDown(this, k); }
    void OnKeyUp(kit::KeyCode, engine::Event*) { log.push_back("keyup"); }
    void OnGameControllerKeyDown(engine::Controller*, int k, engine::Event*) { kit::ConventionPadDown(this, k); }
    void OnGameControllerKeyUp(engine::Controller*, int, engine::Event*) {}
    void OnGameControllerKeyRepeat(engine::Controller*, int, engine::Event*) { log.push_back("repeat"); }
    void OnGameControllerAxis(engine::Controller* c, int a, engine::Event*) { kit::ConventionAxis(this, c, a); }
    std::vector<std::string> log;
    kit::ScreenInput input;
};

class ScreenInputTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        scene = RecordingScene::create();
        Run(scene);
        ASSERT_TRUE(scene->input.Attach(scene, [this] { ++inputs; }));
    }
    RecordingScene* scene = nullptr;
    int inputs = 0;
};

TEST_F(ScreenInputTest, InputReachesTheConventionAndTheHookSeesEveryEvent) {
    using engine::Controller;
    Press(screentest::Key::KEY_LEFT_ARROW);     // 2 events
    Press(screentest::Key::KEY_ENTER);          // 2
    PadPress(Controller::BUTTON_B);             // 2
    PadPress(Controller::BUTTON_DPAD_DOWN);     // 2
    Axis(Controller::JOYSTICK_LEFT_X, 0.97f);   // 1, below the threshold
    Axis(Controller::JOYSTICK_LEFT_Y, 0.98f);   // 1
    Pad()->receiveKeyRepeat(Controller::BUTTON_A);  // 1
    EXPECT_EQ(scene->log, (std::vector<std::string>{"left", "keyup", "enter", "keyup", "back", "down", "up", "repeat"}));
    EXPECT_EQ(inputs, 11);
}

TEST_F(ScreenInputTest, DetachRemovesBothListeners) {
    scene->input.Detach();
    EXPECT_FALSE(scene->input.Attached());
    Press(screentest::Key::KEY_ENTER);
    PadPress(engine::Controller::BUTTON_A);
    EXPECT_TRUE(scene->log.empty());
    EXPECT_EQ(inputs, 0);
    // Attaching again works, once: a second Attach replaces the first.
    ASSERT_TRUE(scene->input.Attach(scene));
    ASSERT_TRUE(scene->input.Attach(scene));
    Press(screentest::Key::KEY_UP_ARROW);
    EXPECT_EQ(scene->log, (std::vector<std::string>{"up", "keyup"}));
}

}  // namespace
