// How the main screen reaches the screens that follow it (arena list, settings, rules, more games)
// without depending on them: each of those registers a factory under its class name; a screen
// that is not built into the app is simply not offered. Main-thread only.
#pragma once
#include <string>

namespace engine {
class Scene;
}

namespace browse {

using SceneFactory = engine::Scene* (*)();

void RegisterScreen(const std::string& className, SceneFactory factory);
// A new scene of that class, or null when none is registered or it cannot be made.
engine::Scene* CreateScreen(const std::string& className);
// Replaces the running scene with a new one of that class (slide in from the top, 0.5 s).
// False when there is none.
bool GoToScreen(const std::string& className);

}  // namespace browse
