// The application delegate: the launch sequence, and the app's refusal to live in the background.
#pragma once

#include <functional>

#include "app/Application.h"

namespace engine {
class Scene;
}

namespace host {

class AppDelegate : public engine::Application {
public:
    AppDelegate() = default;
    ~AppDelegate() override = default;

    // Red, green, blue, alpha 8 bits; depth 24; stencil 8.
    void initGLContextAttrs() override;
    // Analytics, the view (1280x720 exact fit, no statistics, 30 frames a second), the "res"
    // search path, then the welcome screen as the first scene. Always true.
    bool applicationDidFinishLaunching() override;
    // The app never runs in the background: the engine stops and the process ends (status 0).
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The first scene's factory, handed over by the executable's screen registration before the
    // launch (the delegate knows no screen itself). Without one, or when it fails, no scene runs.
    static void SetFirstScreen(std::function<engine::Scene*()> factory);
};

}  // namespace host
