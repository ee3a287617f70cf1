// The UI fixture as the app's widget and screen tests use it: the process's one headless view kept
// between tests, the build's generated resources on the search path (the test target defines
// ARENA_TEST_GENERATED_RES) and no scene until the test runs one. The app's tests step frames of
// kFrame (1/30 s), passed to frames() and runUntil() by name.
#pragma once

#include <chrono>
#include <thread>

#include "2d/Scene.h"
#include "UiFixture.h"
#include "app/FileUtils.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "render/GLView.h"

namespace uitest {

class AppUiFixture : public UiFixture {
protected:
    static constexpr float kFrame = 1.0f / 30;

    AppUiFixture() : UiFixture(appSetup()) {}

private:
    static UiSetup appSetup() {
        UiSetup setup;
        setup.ownView = false;
        setup.pictureFolder = false;
        setup.runScene = false;
        // The build's resource folder: generated pictures and a copy of res/.
        setup.searchPaths = {ARENA_TEST_GENERATED_RES};
        return setup;
    }
};

}  // namespace uitest
