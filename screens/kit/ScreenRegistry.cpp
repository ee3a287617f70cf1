#include "ScreenRegistry.h"

#include <map>

#include "2d/Scene.h"
#include "2d/Transition.h"
#include "base/Director.h"
#include "base/Scheduler.h"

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

namespace {

// The change that won last: its scene (retained while pending, so that its address names it) and
// its strength. Main thread.
struct Pending {
    engine::Scene* scene = nullptr;
    Change strength = Change::Normal;
};
Pending& Current() {
    static Pending pending;
    return pending;
}
constexpr const char* kWatchKey = "kit_screen_change";

bool LeadsTo(engine::Scene* s, engine::Scene* target) {
    if (s == target) return true;
    auto* transition = dynamic_cast<engine::TransitionScene*>(s);
    return transition && transition->getInScene() == target;
}

// Still on its way: the switch to it waits, or its slide runs. Anything else (it runs alone, or
// the director was given another scene directly) settles it.
bool Arriving(engine::Scene* target) {
    engine::Director* director = engine::Director::getInstance();
    if (engine::Scene* next = director->getNextScene()) return LeadsTo(next, target);
    auto* transition = dynamic_cast<engine::TransitionScene*>(director->getRunningScene());
    return transition && transition->getInScene() == target && !transition->isFinished();
}

void Forget() {
    Pending& p = Current();
    if (p.scene) p.scene->release();
    p = Pending();
    engine::Director::getInstance()->getScheduler()->unschedule(kWatchKey, &Current());
}

// True while a change is pending; forgets a settled one.
bool Unsettled() {
    Pending& p = Current();
    if (!p.scene) return false;
    if (Arriving(p.scene)) return true;
    Forget();
    return false;
}

}  // namespace

bool IsScreenChangePending() { return Unsettled(); }

bool GoToScreen(const std::string& className, Slide slide, const engine::Scene* from, Change strength) {
    if (Unsettled() && from != Current().scene && strength <= Current().strength) return false;
    engine::Scene* scene = CreateScreen(className);
    if (!scene) return false;
    engine::Scene* next = scene;
    switch (slide) {
        case Slide::None: break;
        case Slide::FromLeft: next = engine::TransitionSlideInL::create(kSlideSeconds, scene); break;
        case Slide::FromRight: next = engine::TransitionSlideInR::create(kSlideSeconds, scene); break;
        case Slide::FromTop: next = engine::TransitionSlideInT::create(kSlideSeconds, scene); break;
        case Slide::FromBottom: next = engine::TransitionSlideInB::create(kSlideSeconds, scene); break;
    }
    if (!next) return false;
    engine::Director* director = engine::Director::getInstance();
    if (director->getRunningScene()) director->replaceScene(next);
    else director->runWithScene(next);
    Forget();
    Current().scene = scene;
    Current().strength = strength;
    scene->retain();
    // Let the scene go as soon as it has arrived (a later request would notice too).
    director->getScheduler()->schedule([](float) { Unsettled(); }, &Current(), 0, false, kWatchKey);
    return true;
}

}  // namespace kit
