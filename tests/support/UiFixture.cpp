/*
 * Sets up a headless 1280x720 view, search paths and optionally a scene for each test, then steps
 * frames by hand and reads back what was drawn. With ownView the view belongs to one test, and
 * TearDown also clears the focus, textures and search paths. Otherwise the first test makes a view
 * that stays with the director for later ones. Every frame goes through frame(), which makes the
 * cached pixels stale.
 */
#include "UiFixture.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "2d/Scene.h"
#include "app/FileUtils.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "render/GLView.h"
#include "render/Image.h"
#include "render/Renderer.h"
#include "render/TextureCache.h"
#include "ui/Widget.h"

using namespace engine;

namespace uitest {

void writePicture(const std::string& path, int w, int h, const Color4B& color) {
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = color.r;
        rgba[i + 1] = color.g;
        rgba[i + 2] = color.b;
        rgba[i + 3] = color.a;
    }
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), w, h));
    ASSERT_TRUE(image.saveToFile(path));
}

void UiFixture::SetUp() {
    director = Director::getInstance();
    FileUtils* files = FileUtils::getInstance();
    if (m_setup.pictureFolder) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep the folders of test programs running at the same time
        // apart.
        m_dir = ::testing::TempDir() + "engine_ui_" + std::to_string(getpid()) + "_" + info->name();
        files->createDirectory(m_dir);
        files->addSearchPath(m_dir, true);
        writePicture(resource("red.png"), 40, 20, Color4B(255, 0, 0, 255));
        writePicture(resource("green.png"), 40, 20, Color4B(0, 255, 0, 255));
        writePicture(resource("blue.png"), 40, 20, Color4B(0, 0, 255, 255));
    }

    if (m_setup.ownView) {
        m_view = GLView::createHeadless(1280, 720);
        ASSERT_NE(m_view, nullptr);
        // This reference keeps the view alive until TearDown releases it.
        m_view->retain();
        m_view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
        director->setOpenGLView(m_view);
    } else {
        // Only the first test in the process finds no view; the later ones reuse it and just set
        // the design size again and restart the clock.
        if (!director->getOpenGLView()) {
            GLView* view = GLView::createHeadless(1280, 720);
            ASSERT_NE(view, nullptr);
            view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
            director->setOpenGLView(view);
        }
        m_view = director->getOpenGLView();
        director->setDesignResolutionSize(Size(1280, 720));
        director->startAnimation();
    }
    for (const std::string& dir : m_setup.searchPaths) files->addSearchPath(dir);

    if (m_setup.runScene) {
        runEmptyScene();
        ASSERT_EQ(director->getRunningScene(), m_scene);
    }
}

void UiFixture::TearDown() {
    if (!m_setup.ownView) {
        // A test may have paused the clock; the next one starts it running.
        director->startAnimation();
        director->end();
        director->mainLoop(0);
        return;
    }
    director->end();
    director->mainLoop(0);
    // The focused widget is held statically, so it would otherwise carry over into the next test.
    if (ui::Widget* focused = ui::Widget::getCurrentFocusedWidget()) focused->setFocused(false);
    director->setOpenGLView(nullptr);
    TextureCache::getInstance()->removeAllTextures();
    if (m_view) {
        m_view->end();
        m_view->release();
    }
    m_view = nullptr;
    FileUtils::getInstance()->setSearchPaths({});
}

void UiFixture::frame(float dt) {
    director->mainLoop(dt);
    m_pixelsRead = false;
}

void UiFixture::frames(int count, float dt) {
    for (int i = 0; i < count; ++i) frame(dt);
}

// The limit is real time, whatever dt is, so slow frames mean fewer of them. done() is asked
// before each frame: if it already holds, no frame runs and the result is true.
bool UiFixture::runUntil(const std::function<bool()>& done, double seconds, float dt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        frame(dt);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Scene* UiFixture::runEmptyScene() {
    m_scene = Scene::create();
    director->runWithScene(m_scene);
    // A frame of zero seconds lets the director take up the scene without advancing time.
    frame(0);
    return m_scene;
}

void UiFixture::touch(EventTouch::EventCode code, const Vec2& at, int id) {
    director->getEventDispatcher()->dispatchTouch(code, id, at);
}

// Both events go out with no frame between them, at the same point, so this is never a drag or a
// long press.
void UiFixture::tap(const Vec2& at) {
    touch(EventTouch::EventCode::BEGAN, at);
    touch(EventTouch::EventCode::ENDED, at);
}

Color4B UiFixture::pixel(int x, int y) {
    // The picture is read back once per frame, however many pixels are asked for. A change made
    // since the last frame() does not show here.
    if (!m_pixelsRead) {
        EXPECT_TRUE(m_view->getRenderer()->readPixels(m_pixels, m_width, m_height));
        m_pixelsRead = true;
    }
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return Color4B(0, 0, 0, 0);
    // y counts from the bottom while the rows are stored from the top: with a height of 720, y = 0
    // is row 719 and y = 719 is row 0. Each pixel takes 4 bytes, so x = 2 in row 0 starts at byte
    // 8.
    const uint8_t* p = m_pixels.data() + (size_t(m_height - 1 - y) * size_t(m_width) + size_t(x)) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

void UiFixture::writeText(const std::string& name, const std::string& text) const {
    std::ofstream out(resource(name), std::ios::binary);
    out << text;
}

}  // namespace uitest
