// The fixture of every screen test: a headless director (AppUiFixture) with a manual clock, the
// inputs a user gives (keys, pad buttons, stick, taps on a named widget) sent through the
// dispatcher as the real input glue sends them, and look-ups of a screen's widgets by the names its
// layout fixes, so that screens keep their widgets private.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "AppUiFixture.h"
#include "2d/Node.h"
#include "2d/Scene.h"
#include "automation/TreeDump.h"
#include "base/Controller.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/Touch.h"
#include "ui/Widget.h"

namespace screentest {

using Key = engine::EventKeyboard::KeyCode;

class ScreenFixture : public uitest::AppUiFixture {
protected:
    static constexpr int kPadDevice = 7;
    static constexpr int kTouchId = 3;

    void TearDown() override {
        engine::Controller::disconnectAll();
        AppUiFixture::TearDown();
    }

    // Runs `scene` as the only scene and lets it enter.
    void Run(engine::Scene* scene) {
        ASSERT_NE(scene, nullptr);
        director->runWithScene(scene);
        director->mainLoop(0);
    }
    engine::Scene* Running() const { return director->getRunningScene(); }

    // The manual clock: frames of 1/30 s until `seconds` have passed.
    void Advance(float seconds) {
        for (float t = 0; t < seconds; t += kFrame) director->mainLoop(kFrame);
    }

    // Input, as the input glue delivers it.
    void KeyDown(Key code) { director->getEventDispatcher()->dispatchKeyboardEvent(code, true); }
    void KeyUp(Key code) { director->getEventDispatcher()->dispatchKeyboardEvent(code, false); }
    void Press(Key code) {
        KeyDown(code);
        KeyUp(code);
    }
    engine::Controller* Pad() {
        engine::Controller* pad = engine::Controller::connect(kPadDevice, "test pad");
        return pad;
    }
    void PadDown(int code) { Pad()->receiveButton(code, true, 1); }
    void PadUp(int code) { Pad()->receiveButton(code, false, 0); }
    void PadPress(int code) {
        PadDown(code);
        PadUp(code);
    }
    // `fraction` of full scale (32767).
    void Axis(int code, float fraction) { Pad()->receiveAxis(code, fraction * 32767); }

    // A finger down and up on the centre of the visible widget `name` (the touch path, so a widget
    // covered by another gets nothing). False when no such widget is visible.
    bool Tap(const std::string& name) {
        engine::Node* node = engine::automation::findVisibleNode(Running(), name);
        if (!node) return false;
        const engine::Size& size = node->getContentSize();
        const engine::Vec2 point = node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
        engine::EventDispatcher* dispatcher = director->getEventDispatcher();
        dispatcher->dispatchTouch(engine::EventTouch::EventCode::BEGAN, kTouchId, point);
        director->mainLoop(0);
        dispatcher->dispatchTouch(engine::EventTouch::EventCode::ENDED, kTouchId, point);
        return true;
    }

    // The node named `name` on the running scene (visible or not), as T; null when absent.
    template <typename T = engine::Node>
    T* Find(const std::string& name) const {
        engine::Scene* scene = Running();
        if (!scene) return nullptr;
        engine::Node* node = scene->getName() == name ? scene : scene->getChildByNameRecursive(name);
        return dynamic_cast<T*>(node);
    }
    // The same under `root` (for repeated names, e.g. the buttons of one dialog).
    template <typename T = engine::Node>
    static T* FindIn(engine::Node* root, const std::string& name) {
        return root ? dynamic_cast<T*>(root->getChildByNameRecursive(name)) : nullptr;
    }
    // Where a node's box lies on the screen (empty for null).
    static engine::Rect WorldRect(engine::Node* node) {
        if (!node) return engine::Rect();
        const engine::Size size = node->getContentSize();
        const engine::Vec2 a = node->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Vec2 b = node->convertToWorldSpace(engine::Vec2(size.width, size.height));
        return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    }
    // Visible together with all its ancestors.
    bool Shown(const std::string& name) const { return engine::automation::findVisibleNode(Running(), name) != nullptr; }
    bool Focused(const std::string& name) const {
        auto* w = Find<engine::ui::Widget>(name);
        return w && w->isFocused();
    }
    bool Highlighted(const std::string& name) const {
        auto* w = Find<engine::ui::Widget>(name);
        return w && w->isHighlighted();
    }
};

}  // namespace screentest
