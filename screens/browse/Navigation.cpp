/*
 * Maps class names to factory functions, filled by RegisterScreen, and lets GoToScreen replace the
 * running scene with whatever CreateScreen makes for a name.
 */
#include "Navigation.h"

#include <map>

#include "2d/Scene.h"
#include "2d/Transition.h"
#include "base/Director.h"

namespace browse {

namespace {
std::map<std::string, SceneFactory>& Factories() {
    // Built on the first call, so a registration made during static initialisation finds the map
    // ready.
    static std::map<std::string, SceneFactory> factories;  // main thread
    return factories;
}
}  // namespace

void RegisterScreen(const std::string& className, SceneFactory factory) { Factories()[className] = factory; }

engine::Scene* CreateScreen(const std::string& className) {
    auto it = Factories().find(className);
    // A null factory counts as no screen.
    return it == Factories().end() || !it->second ? nullptr : it->second();
}

bool GoToScreen(const std::string& className) {
    engine::Scene* scene = CreateScreen(className);
    if (!scene) return false;
    engine::Director::getInstance()->replaceScene(engine::TransitionSlideInT::create(0.5f, scene));
    return true;
}

}  // namespace browse
