// A frame of a screen-sized widget tree (panel background, nine-slice buttons, fifty texts, a
// clipped scroll view with rows, a page view) drawn on the headless target; the budget at 30 fps is
// 33 ms. Also the cost of loading that screen's layout file (parse and build).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "2d/Node.h"
#include "base/Ref.h"
#include "layout/CSLoader.h"
#include "render/GLView.h"
#include "render/Image.h"
#include "render/Renderer.h"
#include "render/TextureCache.h"

using namespace engine;

namespace {

// Makes a w by h picture with a three-pixel border and puts it in the texture cache. The key must
// match the name the layout text uses, such as bench/panel.png.
void makePicture(const std::string& key, int w, int h, Color4B edge, Color4B fill) {
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With w = 32, columns 0 to 2 and 29 to 31 are border, leaving 26 columns of fill;
            // rows work alike.
            bool border = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
            Color4B c = border ? edge : fill;
            // Rows lie one after another, four bytes a pixel: x = 5, y = 2 at w = 32 starts at
            // byte (2 * 32 + 5) * 4 = 276.
            unsigned char* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    Image* image = Image::create();
    image->initWithRawData(rgba.data(), w, h);
    TextureCache::getInstance()->addImage(image, key);
}

// Writes the screen as text in the loader's format. The root Layout stays open until the last
// append, so the widgets added in between end up inside it, and the braces must balance across the
// pieces.
std::string screenLayout() {
    std::string s = "layout 1\nnode Layout {\n  size 1280 720\n  bgimage \"bench/panel.png\"\n  bgscale9 true\n"
                    "  bgcapinsets 8 8 16 16\n";
    for (int i = 0; i < 50; ++i) {
        s += "  node Text {\n    name \"text_bench_" + std::to_string(i) + "\"\n    text \"Player " + std::to_string(i) +
             "  rank " + std::to_string(i * 7) + "\"\n    fontsize " + std::to_string(18 + (i % 3) * 4) +
             "\n    position " + std::to_string(120 + (i % 5) * 250) + " " + std::to_string(40 + (i / 5) * 68) +
             "\n  }\n";
    }
    for (int i = 0; i < 6; ++i) {
        s += "  node Button {\n    name \"button_bench_" + std::to_string(i) +
             "\"\n    normal \"bench/button.png\"\n    scale9 true\n    capinsets 8 8 16 16\n    size 180 56\n"
             "    title \"Button " + std::to_string(i) + "\"\n    titlesize 22\n    position " +
             std::to_string(140 + i * 200) + " 690\n  }\n";
    }
    s += "  node ScrollView {\n    position 900 100\n    size 300 400\n    inner 300 1200\n";
    // Rows run from y = 1180 down to 1180 - 29 * 40 = 20 in an inner area 1200 high, three times
    // the 400 the view shows, so most of them lie outside the clip.
    for (int i = 0; i < 30; ++i)
        s += "    node Text {\n      text \"Row " + std::to_string(i) + "\"\n      fontsize 20\n      position 150 " +
             std::to_string(1180 - i * 40) + "\n    }\n";
    s += "  }\n  node PageView {\n    position 40 500\n    size 400 150\n";
    for (int i = 0; i < 3; ++i)
        s += "    node Layout {\n      size 400 150\n      bgcolor 60 " + std::to_string(40 * i) + " 90\n    }\n";
    s += "  }\n}\n";
    return s;
}

// Sets up the view and the pictures but not the tree: root stays null until a benchmark assigns
// it, and whoever does must also retain it, because the destructor releases it.
struct Screen {
    GLView* view = nullptr;
    Node* root = nullptr;
    Screen() {
        view = GLView::createHeadless(1280, 720);
        view->retain();
        view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
        makePicture("bench/panel.png", 32, 32, Color4B(200, 200, 220, 255), Color4B(30, 30, 50, 255));
        makePicture("bench/button.png", 32, 32, Color4B(90, 140, 230, 255), Color4B(40, 70, 140, 255));
    }
    ~Screen() {
        if (root) root->release();
        // Empties the cache while the view still exists, so the next run makes its pictures
        // afresh.
        TextureCache::getInstance()->removeAllTextures();
        view->end();
        view->release();
        AutoreleasePool::getInstance()->clear();
    }
    void frame() {
        Renderer* r = view->getRenderer();
        r->beginFrame(Color4B(0, 0, 0, 255));
        root->visit(r, AffineTransform::IDENTITY, 0);
        r->endFrame();
    }
};

void BM_WidgetScreenFrame(benchmark::State& state) {
    Screen screen;
    screen.root = CSLoader::createNodeFromText(screenLayout(), "bench");
    if (!screen.root) {
        state.SkipWithError("the bench layout did not load");
        return;
    }
    // Must come before the pool is cleared, which would otherwise drop the reference that keeps
    // the tree alive.
    screen.root->retain();
    AutoreleasePool::getInstance()->clear();
    for (auto _ : state) screen.frame();
    state.SetLabel("50 texts, 6 nine-slice buttons, clipped scroll view of 30 rows, page view");
}
BENCHMARK(BM_WidgetScreenFrame)->Unit(benchmark::kMillisecond);

void BM_LoadScreenLayout(benchmark::State& state) {
    Screen screen;
    const std::string text = screenLayout();
    for (auto _ : state) {
        Node* root = CSLoader::createNodeFromText(text, "bench");
        benchmark::DoNotOptimize(root);
        // Frees the tree just built, which nothing here retained, so trees do not pile up over the
        // iterations; the reported time therefore includes tearing it down.
        AutoreleasePool::getInstance()->clear();
    }
}
BENCHMARK(BM_LoadScreenLayout)->Unit(benchmark::kMillisecond);

}  // namespace
