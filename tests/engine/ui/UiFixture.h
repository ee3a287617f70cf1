// Shared set-up of the UI tests: a headless 1280x720 view, a running scene, a folder of generated
// pictures on the search path, the director stepped by hand, and touches through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Touch.h"
#include "base/Types.h"

namespace engine {
class GLView;
class Node;
class Scene;
}  // namespace engine

namespace uitest {

// Writes a w x h picture of one colour as PNG.
void writePicture(const std::string& path, int w, int h, const engine::Color4B& color);

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of dt seconds (timers, actions, drawing).
    void frame(float dt = 1.0f / 60);
    void frames(int count, float dt = 1.0f / 60);
    // A finger at a design-space point.
    void touch(engine::EventTouch::EventCode code, const engine::Vec2& at, int id = 1);
    void tap(const engine::Vec2& at);
    // Pixel whose lower-left corner is world (x, y) in the last frame.
    engine::Color4B pixel(int x, int y);
    // A file in the test's picture folder (also on the search path).
    std::string resource(const std::string& name) const { return m_dir + "/" + name; }
    void writeText(const std::string& name, const std::string& text) const;

    engine::GLView* m_view = nullptr;
    engine::Scene* m_scene = nullptr;
    std::string m_dir;

private:
    std::vector<uint8_t> m_pixels;
    int m_width = 0, m_height = 0;
    bool m_pixelsRead = false;
};

}  // namespace uitest
