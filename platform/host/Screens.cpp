// Every screen of the app, registered by class name. Adding a screen is one line here (and its
// header); its library is linked through arena_screens (screens/CMakeLists.txt). A screen named
// here that does not exist fails the build.
#include "Screens.h"

#include "AppDelegate.h"
#include "ArenaLiveSsfivScene.h"
#include "MainScene.h"
#include "ScreenRegistry.h"
#include "WelcomeScene.h"
#include "2d/Scene.h"

namespace host {

void RegisterScreens() {
    kit::RegisterScreen<CWelcomeScene>("CWelcomeScene");
    kit::RegisterScreen<CArenaMainScene>("CArenaMainScene");
    kit::RegisterScreen<CArenaLiveSsfivScene>("CArenaLiveSsfivScene");

    shell::AppDelegate::SetFirstScreen([] { return kit::CreateScreen("CWelcomeScene"); });
}

}  // namespace host
