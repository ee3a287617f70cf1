/*
 * Gives each rendering test its own headless view and the helpers to make textures, draw a frame
 * and read it back. A test draws between beginFrame and endFrame, directly or through drawScene,
 * and then inspects the Frame that readFrame fills.
 */
#include "RenderFixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "2d/Node.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "render/SDLRenderer.h"
#include "render/Texture2D.h"

using namespace engine;

namespace rendertest {

Color4B Frame::at(int x, int y) const {
    // Rows are stored top-down, so y is flipped: at height 720, y = 0 reads row 719 and y = 719
    // reads row 0. Nothing checks the range; x and y must lie inside the frame.
    const int row = height - 1 - y;
    const uint8_t* p = rgba.data() + (size_t(row) * size_t(width) + size_t(x)) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "render" + std::to_string(::getpid()) + "_" + name;
}

bool isRed(const Color4B& c) { return c.r > 200 && c.g < 50 && c.b < 50; }

bool near(const Color4B& c, const Color4B& e, int t) {
    return std::abs(c.r - e.r) <= t && std::abs(c.g - e.g) <= t && std::abs(c.b - e.b) <= t &&
           std::abs(c.a - e.a) <= t;
}

Texture2D* textureFrom(const std::vector<uint8_t>& rgba, int w, int h) {
    Texture2D* texture = new Texture2D();
    if (!texture->initWithData(rgba.data(), w, h)) {
        texture->release();
        return nullptr;
    }
    return texture;
}

Texture2D* solidTexture(int w, int h, const Color4B& color) {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = color.r;
        rgba[i + 1] = color.g;
        rgba[i + 2] = color.b;
        rgba[i + 3] = color.a;
    }
    return textureFrom(rgba, w, h);
}

void RenderTest::SetUp() {
    m_view = GLView::createHeadless(1280, 720);
    ASSERT_NE(m_view, nullptr);
    m_view->retain();
    // The design size equals the view size, so one world unit is one pixel.
    m_view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
}

void RenderTest::TearDown() {
    // The pool is emptied while the view still exists, before end() and the release below. m_view
    // is null here when SetUp failed, because gtest runs TearDown even then.
    AutoreleasePool::getInstance()->clear();
    if (m_view) {
        m_view->end();
        m_view->release();
    }
    m_view = nullptr;
}

SDLRenderer* RenderTest::renderer() const { return static_cast<SDLRenderer*>(m_view->getRenderer()); }

void RenderTest::drawScene(Node* root) {
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    if (root) root->visit(renderer(), AffineTransform::IDENTITY, 0);
    renderer()->endFrame();
}

Frame RenderTest::readFrame() const {
    Frame frame;
    EXPECT_TRUE(m_view->getRenderer()->readPixels(frame.rgba, frame.width, frame.height));
    return frame;
}

}  // namespace rendertest
