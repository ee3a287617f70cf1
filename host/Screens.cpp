// Every screen of the app, registered by class name. Adding a screen is one line here (and its
// header); its library is linked through arena_screens (screens/CMakeLists.txt). A screen named
// here that does not exist fails the build.
#include "Screens.h"

#include "AppDelegate.h"
#include "ArenaBattleClose.h"
#include "ArenaBattleSsfivScene.h"
#include "ArenaModifyNickScene.h"
#include "ArenaRuleScene.h"
#include "ArenaLiveSsfivScene.h"
#include "ArenaUserProfileScene.h"
#include "MainScene.h"
#include "MoreGameScene.h"
#include "RegionScene.h"
#include "SetScene.h"
#include "ScreenRegistry.h"
#include "WelcomeScene.h"
#include "2d/Scene.h"

namespace host {

void RegisterScreens() {
    kit::RegisterScreen<CWelcomeScene>("CWelcomeScene");
    kit::RegisterScreen<CArenaMainScene>("CArenaMainScene");
    kit::RegisterScreen<CRegionScene>("CRegionScene");
    kit::RegisterScreen<SetScene>("SetScene");
    kit::RegisterScreen<ArenaUserProfileScene>("ArenaUserProfileScene");
    kit::RegisterScreen<ArenaModifyNickScene>("ArenaModifyNickScene");
    kit::RegisterScreen<ArenaRuleScene>("ArenaRuleScene");
    kit::RegisterScreen<CMoreGameScene>("CMoreGameScene");
    kit::RegisterScreen<ArenaBattleClose>("ArenaBattleClose");
    kit::RegisterScreen<CArenaLiveSsfivScene>("CArenaLiveSsfivScene");
    kit::RegisterScreen<CArenaBattleSsfivScene>("CArenaBattleSsfivScene");

    host::AppDelegate::SetFirstScreen([] { return kit::CreateScreen("CWelcomeScene"); });
}

}  // namespace host
