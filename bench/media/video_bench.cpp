// Cost per 1280x720 frame of the video view: the producer's copy into the queue, the texture
// update on the headless renderer, and (for comparison) a copy into freshly allocated memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "VideoView.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

namespace {

struct HeadlessView {
    HeadlessView() {
        view = engine::GLView::createHeadless(1280, 720);
        if (view) {
            view->retain();
            view->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::EXACT_FIT);
        }
    }
    ~HeadlessView() {
        engine::AutoreleasePool::getInstance()->clear();
        if (view) {
            view->end();
            view->release();
        }
    }
    engine::GLView* view = nullptr;
};

// Uploads nothing, so the producer's side can be timed alone.
class CountingView : public CVideoView {
public:
    static CountingView* create() {
        auto* v = new CountingView();
        if (v->init()) return v;
        delete v;
        return nullptr;
    }

protected:
    bool UploadFrame(const VideoFrame&) override { return true; }
};

std::vector<unsigned char> frameBytes() {
    std::vector<unsigned char> f(CVideoView::kFrameBytes);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<unsigned char>(i * 31);
    return f;
}

// RenderFrame as the decoder thread calls it; the queue is emptied (outside the timing) by a
// draw that uploads nothing, so frames are reused as in steady playback.
void BM_RenderFrame(benchmark::State& state) {
    HeadlessView headless;
    CountingView* view = headless.view ? CountingView::create() : nullptr;
    if (!view) {
        state.SkipWithError("no headless view");
        return;
    }
    const std::vector<unsigned char> f = frameBytes();
    engine::Renderer* r = headless.view->getRenderer();
    for (auto _ : state) {
        if (!view->RenderFrame(2, f.data(), CVideoView::kFrameBytes, 1280, 720)) state.SkipWithError("dropped");
        state.PauseTiming();
        r->beginFrame(engine::Color4B(0, 0, 0, 255));
        view->draw(r, engine::AffineTransform::IDENTITY, 0);
        r->endFrame();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * CVideoView::kFrameBytes);
    view->release();
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// The same copy into a buffer allocated and freed per frame, as a plain malloc-per-frame queue does.
void BM_FrameCopyFreshAllocation(benchmark::State& state) {
    const std::vector<unsigned char> f = frameBytes();
    for (auto _ : state) {
        auto* copy = static_cast<unsigned char*>(std::malloc(CVideoView::kFrameBytes));
        std::memcpy(copy, f.data(), CVideoView::kFrameBytes);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
    state.SetBytesProcessed(state.iterations() * CVideoView::kFrameBytes);
}
BENCHMARK(BM_FrameCopyFreshAllocation)->Unit(benchmark::kMicrosecond);

// Texture2D::updateWithData of a whole frame on the headless renderer.
void BM_TextureUpdate(benchmark::State& state) {
    HeadlessView headless;
    if (!headless.view) {
        state.SkipWithError("no headless view");
        return;
    }
    auto* tex = new engine::Texture2D();
    const std::vector<unsigned char> f = frameBytes();
    if (!tex->initWithData(f.data(), 1280, 720)) {
        state.SkipWithError("no texture");
        tex->release();
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(tex->updateWithData(f.data(), 0, 0, 1280, 720));
    state.SetBytesProcessed(state.iterations() * CVideoView::kFrameBytes);
    tex->release();
}
BENCHMARK(BM_TextureUpdate)->Unit(benchmark::kMicrosecond);

// One frame through the view: offered, then a draw that uploads it and draws the sprite.
void BM_VideoViewFrame(benchmark::State& state) {
    HeadlessView headless;
    CVideoView* view = headless.view ? CVideoView::create() : nullptr;
    if (!view) {
        state.SkipWithError("no headless view");
        return;
    }
    view->retain();
    view->setPosition(engine::Vec2(640, 360));
    const std::vector<unsigned char> f = frameBytes();
    engine::Renderer* r = headless.view->getRenderer();
    for (auto _ : state) {
        view->RenderFrame(2, f.data(), CVideoView::kFrameBytes, 1280, 720);
        r->beginFrame(engine::Color4B(0, 0, 0, 255));
        view->visit(r, engine::AffineTransform::IDENTITY, 0);
        r->endFrame();
    }
    view->release();
}
BENCHMARK(BM_VideoViewFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
