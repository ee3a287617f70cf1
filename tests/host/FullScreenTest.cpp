// F11 in a window (SDL's dummy video driver: a window without a display): it switches full screen
// on and off, the picture keeps its shape with bars at the screen's size, the choice is stored and
// the next start applies it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL.h>

#include <filesystem>
#include <string>

#include "FullScreen.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "storage/UserDefault.h"

namespace {

// The window's new size arrives as SDL window events (at once on some systems, later on others).
bool SettlesAt(engine::GLView* view, engine::Size size) {
    for (int i = 0; i < 2000 && view->getFrameSize() != size; ++i) {
        view->pollEvents(nullptr);
        if (view->getFrameSize() != size) SDL_Delay(1);
    }
    return view->getFrameSize() == size;
}

void PressF11() {
    engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
    d->dispatchKeyboardEvent(engine::EventKeyboard::KeyCode(host::kFullScreenKey), true);
    d->dispatchKeyboardEvent(engine::EventKeyboard::KeyCode(host::kFullScreenKey), false);
}

TEST(FullScreen, F11TogglesAndTheChoiceIsStoredForTheNextStart) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    char tmpl[] = "/tmp/fullscreen_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    engine::UserDefault::setDataDirectory(tmpl);
    engine::UserDefault::getInstance()->setBoolForKey(host::kFullScreenSetting, false);

    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = engine::GLView::createWithRect("full screen test", 1280, 720);
    if (!view) GTEST_SKIP() << "no video driver";
    view->retain();
    view->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::SHOW_ALL);
    director->setOpenGLView(view);
    host::InstallFullScreenToggle();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);

    host::ApplyStoredFullScreen();
    EXPECT_FALSE(host::IsFullScreen()) << "stored off: starts in a window";

    PressF11();
    ASSERT_TRUE(host::IsFullScreen());
    EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey(host::kFullScreenSetting, false));
    EXPECT_TRUE(SettlesAt(view, engine::Size(float(desktop.w), float(desktop.h)))) << "the screen's size";
    // The picture at the screen's size keeps 16:9, with bars where the screen's shape differs.
    const engine::FitRect r = view->getViewportRect();
    EXPECT_NEAR(r.w / r.h, 16.0 / 9.0, 0.01);
    EXPECT_TRUE(r.w == float(desktop.w) || r.h == float(desktop.h));
    const engine::Vec2 centre = view->convertWindowToDesign(desktop.w / 2.0f, desktop.h / 2.0f);
    EXPECT_NEAR(centre.x, 640, 1);
    EXPECT_NEAR(centre.y, 360, 1);

    // Held down, the key repeats as further presses: one switch only, back at the release.
    engine::EventDispatcher* keys = director->getEventDispatcher();
    for (int repeat = 0; repeat < 3; ++repeat)
        keys->dispatchKeyboardEvent(engine::EventKeyboard::KeyCode(host::kFullScreenKey), true);
    keys->dispatchKeyboardEvent(engine::EventKeyboard::KeyCode(host::kFullScreenKey), false);
    EXPECT_FALSE(host::IsFullScreen());
    EXPECT_FALSE(engine::UserDefault::getInstance()->getBoolForKey(host::kFullScreenSetting, true));
    EXPECT_TRUE(SettlesAt(view, engine::Size(1280, 720))) << "back to the window it was";

    // Stored on: the next start opens full screen.
    engine::UserDefault::getInstance()->setBoolForKey(host::kFullScreenSetting, true);
    host::ApplyStoredFullScreen();
    EXPECT_TRUE(host::IsFullScreen());

    // Without a window (headless) F11 changes nothing and stores nothing.
    director->setOpenGLView(nullptr);
    view->end();
    view->release();
    engine::GLView* headless = engine::GLView::createHeadless(1280, 720);
    ASSERT_NE(headless, nullptr);
    director->setOpenGLView(headless);
    engine::UserDefault::getInstance()->setBoolForKey(host::kFullScreenSetting, false);
    PressF11();
    EXPECT_FALSE(host::IsFullScreen());
    EXPECT_FALSE(engine::UserDefault::getInstance()->getBoolForKey(host::kFullScreenSetting, false));
    director->setOpenGLView(nullptr);
    headless->end();
    engine::AutoreleasePool::getInstance()->clear();
    std::filesystem::remove_all(tmpl);
}

}  // namespace
