// The first scene of the app: the welcome screen, made by the browsing screens' module.
#pragma once

namespace engine {
class Scene;
}

// An autoreleased welcome screen, or null when it cannot be made.
engine::Scene* CreateWelcomeScene();
