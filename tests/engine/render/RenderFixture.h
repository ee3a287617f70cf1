// Shared helpers of the rendering tests: a headless 1280x720 view per test, textures of one colour,
// and frame reads addressed in world pixels (origin bottom left, like node positions).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"

namespace engine {
class GLView;
class SDLRenderer;
class Texture2D;
class Node;
}  // namespace engine

namespace rendertest {

// The last frame, indexed in world pixels.
struct Frame {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // Pixel whose lower-left corner is world (x, y).
    engine::Color4B at(int x, int y) const;
    // Bounding box and count of the pixels matching `pred` (bbox is empty when count is 0).
    struct Region {
        int minX = 0, minY = 0, maxX = -1, maxY = -1;  // inclusive
        int count = 0;
    };
    template <typename Pred>
    Region find(Pred pred) const {
        Region r;
        r.minX = width;
        r.minY = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pred(at(x, y))) {
                    ++r.count;
                    r.minX = std::min(r.minX, x);
                    r.minY = std::min(r.minY, y);
                    r.maxX = std::max(r.maxX, x);
                    r.maxY = std::max(r.maxY, y);
                }
        return r;
    }
};

// A path under the test temp folder, unique to this process (parallel runs never share files).
std::string tempPath(const std::string& name);

bool isRed(const engine::Color4B& c);
bool near(const engine::Color4B& c, const engine::Color4B& expected, int tolerance = 2);

// A texture of one colour, or from explicit RGBA rows (top-down). Caller releases.
engine::Texture2D* solidTexture(int w, int h, const engine::Color4B& color);
engine::Texture2D* textureFrom(const std::vector<uint8_t>& rgba, int w, int h);

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    engine::SDLRenderer* renderer() const;
    // One frame: clear to black, visit `root` (if any), finish.
    void drawScene(engine::Node* root);
    Frame readFrame() const;

    engine::GLView* m_view = nullptr;
};

}  // namespace rendertest
