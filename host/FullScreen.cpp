/*
 * Switches the desktop window in and out of full screen and keeps the choice in the key-value
 * store. Both the key listener and the stored setting go through SetFullScreen, which writes the
 * setting only after the view has switched. The view is looked up again on each call, so no
 * pointer to it is kept.
 */
#include "FullScreen.h"

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "render/GLView.h"
#include "storage/UserDefault.h"

namespace host {

namespace {
bool g_keyHeld = false;  // engine thread: F11 is down (a held key repeats as further presses)

// A headless or closed view counts as no window, so callers need only test for null.
engine::GLView* Window() {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    return view && !view->isHeadless() && view->isOpen() ? view : nullptr;
}
}  // namespace

bool SetFullScreen(bool on) {
    engine::GLView* view = Window();
    if (!view || !view->setFullscreen(on)) return false;
    engine::UserDefault::getInstance()->setBoolForKey(kFullScreenSetting, on);
    return true;
}

bool IsFullScreen() {
    engine::GLView* view = Window();
    return view && view->isFullscreen();
}

void ApplyStoredFullScreen() {
    if (engine::UserDefault::getInstance()->getBoolForKey(kFullScreenSetting, false)) SetFullScreen(true);
}

void InstallFullScreenToggle() {
    engine::EventListenerKeyboard* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [](engine::EventKeyboard::KeyCode code, engine::Event*) {
        if (static_cast<int>(code) != kFullScreenKey || g_keyHeld) return;
        // Stays set until the release; repeats in between return above.
        g_keyHeld = true;
        SetFullScreen(!IsFullScreen());
    };
    keys->onKeyReleased = [](engine::EventKeyboard::KeyCode code, engine::Event*) {
        if (static_cast<int>(code) == kFullScreenKey) g_keyHeld = false;
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
}

}  // namespace host
