// Screens by class name. The executable's one registration file (host/Screens.cpp)
// registers every screen's factory; a screen reaches the next one by its class name, so screens do
// not depend on each other's headers. An unknown name is refused. Main-thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace kit {

using ScreenFactory = std::function<engine::Scene*()>;

// False (nothing changes) for an empty name, an empty factory or a name already registered.
bool RegisterScreen(const std::string& className, ScreenFactory factory);
// The class's create() as the factory.
template <typename Screen>
bool RegisterScreen(const std::string& className) {
    return RegisterScreen(className, [] { return static_cast<engine::Scene*>(Screen::create()); });
}
bool IsScreenRegistered(const std::string& className);
std::vector<std::string> RegisteredScreens();
// Forgets every registration (tests).
void ClearScreens();

// A new scene of that class, or null when the class is unknown or its create() failed.
engine::Scene* CreateScreen(const std::string& className);

enum class Slide { None, FromLeft, FromRight, FromTop, FromBottom };
constexpr float kSlideSeconds = 0.5f;

// How strongly a screen change holds against another asked for while it is pending. Closed: the
// arena is gone, so no screen of it may follow.
enum class Change { Normal, Closed };

// Replaces the running scene with a new one of that class, sliding it in for 0.5 s from the given
// edge (or at once). False, and nothing changes, when it cannot be made.
//
// One change wins. A change is pending from its request until its scene runs alone (its slide
// over). While one is pending, a later request is refused (false, nothing made) unless it comes
// from the arriving scene itself (`from`, which may move on at once) or is stronger than the
// pending one. Without `from` the requester counts as the scene being left.
bool GoToScreen(const std::string& className, Slide slide, const engine::Scene* from = nullptr,
                Change strength = Change::Normal);
// Whether a change asked for through GoToScreen is still pending.
bool IsScreenChangePending();

}  // namespace kit
