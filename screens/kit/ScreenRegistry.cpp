/*
 * Keeps a table of scene factories by class name and switches scenes through it. CreateScreen
 * looks a name up and runs its factory; GoToScreen wraps the result in a slide transition when one
 * is asked for and hands it to the director.
 */
#include "ScreenRegistry.h"

#include <map>

#include "2d/Scene.h"
#include "2d/Transition.h"
#include "base/Director.h"

namespace kit {

namespace {
std::map<std::string, ScreenFactory>& Factories() {
    // Built on first use, so a registration made during static initialisation finds it ready
    // whatever the order of the source files. The map is sorted, which gives RegisteredScreens its
    // order by name.
    static std::map<std::string, ScreenFactory> factories;  // main thread
    return factories;
}
}  // namespace

bool RegisterScreen(const std::string& className, ScreenFactory factory) {
    if (className.empty() || !factory) return false;
    // emplace leaves an existing entry alone, so a repeated name returns false and the first
    // factory stays.
    return Factories().emplace(className, std::move(factory)).second;
}

bool IsScreenRegistered(const std::string& className) { return Factories().count(className) != 0; }

std::vector<std::string> RegisteredScreens() {
    std::vector<std::string> names;
    for (const auto& entry : Factories()) names.push_back(entry.first);
    return names;
}

void ClearScreens() { Factories().clear(); }

engine::Scene* CreateScreen(const std::string& className) {
    auto it = Factories().find(className);
    return it == Factories().end() ? nullptr : it->second();
}

bool GoToScreen(const std::string& className, Slide slide) {
    engine::Scene* scene = CreateScreen(className);
    if (!scene) return false;
    engine::Scene* next = scene;
    // For a slide, next becomes the transition that carries the scene; for None it stays the scene
    // itself.
    switch (slide) {
        case Slide::None: break;
        case Slide::FromLeft: next = engine::TransitionSlideInL::create(kSlideSeconds, scene); break;
        case Slide::FromRight: next = engine::TransitionSlideInR::create(kSlideSeconds, scene); break;
        case Slide::FromTop: next = engine::TransitionSlideInT::create(kSlideSeconds, scene); break;
        case Slide::FromBottom: next = engine::TransitionSlideInB::create(kSlideSeconds, scene); break;
    }
    if (!next) return false;
    engine::Director* director = engine::Director::getInstance();
    // With no scene running there is nothing to replace, so the new one starts the director's run
    // instead.
    if (director->getRunningScene()) director->replaceScene(next);
    else director->runWithScene(next);
    return true;
}

}  // namespace kit
