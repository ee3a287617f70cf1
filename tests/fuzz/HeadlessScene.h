// Shared by the engine fuzz targets: a headless view with a running scene, and a folder on the
// search path with two small pictures that inputs can name ("red.png", "blue.png").
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "2d/Scene.h"
#include "app/FileUtils.h"
#include "base/Director.h"
#include "render/GLView.h"
#include "render/Image.h"

namespace fuzz {

inline engine::Scene* HeadlessScene() {
    static engine::Scene* scene = [] {
        static char dir[] = "/tmp/engine_fuzz_XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        std::atexit([] { std::filesystem::remove_all(dir); });
        engine::FileUtils::getInstance()->addSearchPath(dir, true);
        const int sizes[][2] = {{8, 4}, {3, 5}};
        const char* names[] = {"red.png", "blue.png"};
        for (int i = 0; i < 2; ++i) {
            std::vector<unsigned char> rgba(size_t(sizes[i][0]) * size_t(sizes[i][1]) * 4, 0xff);
            engine::Image image;
            if (!image.initWithRawData(rgba.data(), sizes[i][0], sizes[i][1]) ||
                !image.saveToFile(std::string(dir) + "/" + names[i]))
                std::abort();
        }
        engine::GLView* view = engine::GLView::createHeadless(320, 180);
        if (!view) std::abort();
        view->retain();
        view->setDesignResolutionSize(320, 180, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
        engine::Scene* s = engine::Scene::create();
        s->retain();
        engine::Director::getInstance()->runWithScene(s);
        engine::Director::getInstance()->mainLoop(0);
        return s;
    }();
    return scene;
}

// One frame of dt seconds: actions, timers, drawing, and the autorelease pool emptied.
inline void Frame(float dt) { engine::Director::getInstance()->mainLoop(dt); }

}  // namespace fuzz
