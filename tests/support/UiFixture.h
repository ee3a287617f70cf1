// The one fixture of every UI test (engine widgets, the app's widgets and screens): a headless
// 1280x720 director stepped by hand, touches through the dispatcher, pixel read-back, and files for
// the test. What differs between the users is their setting (UiSetup), not the fixture: the engine's
// tests own a fresh view and a folder of pictures; the app's tests keep one view for the process and
// read the build's resources (AppUiFixture.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Touch.h"
#include "base/Types.h"

namespace engine {
class Director;
class GLView;
class Scene;
}  // namespace engine

namespace uitest {

// Writes a w x h picture of one colour as PNG.
void writePicture(const std::string& path, int w, int h, const engine::Color4B& color);

struct UiSetup {
    // A view of the test's own, released at the end together with the textures, the focus and the
    // search paths; otherwise the view the director has is kept (one is made when there is none).
    bool ownView = true;
    // A fresh folder with red, green and blue 40x20 pictures, first on the search path.
    bool pictureFolder = true;
    // An empty scene running from the start (m_scene); otherwise the test runs its own.
    bool runScene = true;
    // Appended to the search path.
    std::vector<std::string> searchPaths;
};

class UiFixture : public ::testing::Test {
protected:
    UiFixture() = default;
    explicit UiFixture(UiSetup setup) : m_setup(std::move(setup)) {}

    void SetUp() override;
    void TearDown() override;

    static constexpr float kFrame60 = 1.0f / 60;

    // One frame of dt seconds (timers, actions, drawing).
    void frame(float dt = kFrame60);
    void frames(int count, float dt = kFrame60);
    // Runs frames of dt until `done` holds (true) or `seconds` of real time passed (false); for work
    // done by other threads, which no manual clock can hurry.
    bool runUntil(const std::function<bool()>& done, double seconds = 5, float dt = kFrame60);
    // Runs a new empty scene as the only one and lets it enter (also m_scene).
    engine::Scene* runEmptyScene();

    // A finger at a design-space point.
    void touch(engine::EventTouch::EventCode code, const engine::Vec2& at, int id = 1);
    void tap(const engine::Vec2& at);
    // Pixel whose lower-left corner is world (x, y) in the last frame.
    engine::Color4B pixel(int x, int y);
    // A file in the test's picture folder (also on the search path).
    std::string resource(const std::string& name) const { return m_dir + "/" + name; }
    void writeText(const std::string& name, const std::string& text) const;

    engine::Director* director = nullptr;
    engine::GLView* m_view = nullptr;
    engine::Scene* m_scene = nullptr;
    std::string m_dir;

private:
    UiSetup m_setup;
    std::vector<uint8_t> m_pixels;
    int m_width = 0, m_height = 0;
    bool m_pixelsRead = false;
};

}  // namespace uitest
