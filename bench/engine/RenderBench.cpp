// Rendering figures on the headless target (software renderer, 1280x720 design frame):
// a frame of fifty labels (the budget at 30 fps is 33 ms), the same with a few labels changing
// their text every frame, and the in-place 1280x720 texture update the video view makes per frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "2d/Node.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "render/Label.h"
#include "render/Renderer.h"
#include "render/Sprite.h"
#include "render/Texture2D.h"

using namespace engine;

namespace {

// Owns a headless view and a tree of labels for one benchmark run. The view and the root are
// retained here and released in the destructor; labels holds plain pointers, valid while the root
// keeps its children.
struct HeadlessScene {
    GLView* view = nullptr;
    Node* root = nullptr;
    std::vector<Label*> labels;

    explicit HeadlessScene(int labelCount) {
        view = GLView::createHeadless(1280, 720);
        view->retain();
        view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
        root = Node::create();
        root->retain();
        for (int i = 0; i < labelCount; ++i) {
            Label* label = Label::createWithSystemFont("Player " + std::to_string(i) + "  rank " + std::to_string(i * 7),
                                                       "DejaVuSans", 18 + (i % 3) * 4);
            // Five columns, filled row by row: label 49 gets column 4 and row 9, so x = 120 + 4 *
            // 250 = 1120 and y = 40 + 9 * 68 = 652, inside the 1280x720 frame.
            label->setPosition(float(120 + (i % 5) * 250), float(40 + (i / 5) * 68));
            label->setTextColor(Color4B(255, uint8_t(200 - i), 80, 255));
            root->addChild(label);
            labels.push_back(label);
        }
        // Drops the references the set-up left in the pool before any timing starts; the view and
        // the root survive through their retain.
        AutoreleasePool::getInstance()->clear();
    }
    // The library may call a benchmark function several times with growing iteration counts, so
    // each run has to take its view down before the next creates one.
    ~HeadlessScene() {
        root->release();
        view->end();
        view->release();
        AutoreleasePool::getInstance()->clear();
    }
    void frame() {
        Renderer* r = view->getRenderer();
        r->beginFrame(Color4B(20, 20, 30, 255));
        root->visit(r, AffineTransform::IDENTITY, 0);
        r->endFrame();
    }
};

void BM_FrameWithFiftyLabels(benchmark::State& state) {
    HeadlessScene scene(50);
    for (auto _ : state) scene.frame();
    state.SetLabel("static text");
}
BENCHMARK(BM_FrameWithFiftyLabels)->Unit(benchmark::kMillisecond);

void BM_FrameWithFiftyLabelsFiveChanging(benchmark::State& state) {
    HeadlessScene scene(50);
    unsigned tick = 0;
    for (auto _ : state) {
        ++tick;
        // Tick 1 sets Countdown 1 to Countdown 5 and tick 2 sets Countdown 2 to Countdown 6, so
        // each of the five labels gets a new string every frame.
        for (int i = 0; i < 5; ++i) scene.labels[size_t(i)]->setString("Countdown " + std::to_string(tick + unsigned(i)));
        scene.frame();
    }
    state.SetLabel("5 labels re-rendered per frame");
}
BENCHMARK(BM_FrameWithFiftyLabelsFiveChanging)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> videoFrame(uint8_t shade) {
    std::vector<uint8_t> rgba(size_t(1280) * 720 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = shade;
        // i counts bytes, so green rises by one every 1024 bytes, or 256 pixels: five steps along
        // each 5120-byte row, wrapping to 0 after 255.
        rgba[i + 1] = uint8_t(i >> 10);
        rgba[i + 2] = 128;
        rgba[i + 3] = 255;
    }
    return rgba;
}

void BM_VideoTextureUpdate(benchmark::State& state) {
    HeadlessScene scene(0);
    std::vector<uint8_t> zeros(size_t(1280) * 720 * 4, 0);
    Texture2D* texture = new Texture2D();
    texture->initWithData(zeros.data(), 1280, 720);
    const std::vector<uint8_t> frames[2] = {videoFrame(10), videoFrame(200)};
    unsigned n = 0;
    // The index runs 1, 0, 1, 0, so each upload brings a picture different from the one before;
    // both were built before timing began.
    for (auto _ : state) benchmark::DoNotOptimize(texture->updateWithData(frames[++n & 1].data(), 0, 0, 1280, 720));
    state.SetBytesProcessed(int64_t(state.iterations()) * 1280 * 720 * 4);
    texture->release();
}
BENCHMARK(BM_VideoTextureUpdate)->Unit(benchmark::kMillisecond);

// The video view's frame: upload, then the full-screen sprite under fifty labels of overlay.
void BM_VideoFrameUnderOverlay(benchmark::State& state) {
    HeadlessScene scene(50);
    std::vector<uint8_t> zeros(size_t(1280) * 720 * 4, 0);
    Texture2D* texture = new Texture2D();
    texture->initWithData(zeros.data(), 1280, 720);
    Sprite* video = Sprite::createWithTexture(texture);
    video->setPosition(640, 360);
    // Order -1 sorts the video behind the labels, although it is added after them.
    scene.root->addChild(video, -1);
    const std::vector<uint8_t> frames[2] = {videoFrame(10), videoFrame(200)};
    unsigned n = 0;
    for (auto _ : state) {
        texture->updateWithData(frames[++n & 1].data(), 0, 0, 1280, 720);
        scene.frame();
    }
    texture->release();
}
BENCHMARK(BM_VideoFrameUnderOverlay)->Unit(benchmark::kMillisecond);

void BM_ReadPixels(benchmark::State& state) {
    HeadlessScene scene(50);
    // Draws once, untimed, so the readback has a finished frame to copy.
    scene.frame();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    for (auto _ : state) benchmark::DoNotOptimize(scene.view->getRenderer()->readPixels(rgba, w, h));
}
BENCHMARK(BM_ReadPixels)->Unit(benchmark::kMillisecond);

}  // namespace
