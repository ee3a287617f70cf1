// The video view under the director, which draws only changed frames: a frame that arrives from
// the decoder's thread is drawn on the next frame even on an otherwise idle screen, frames still
// queued are drawn one per frame after it, and with none left nothing is drawn.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "VideoView.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "render/Renderer.h"

namespace {

using engine::Color4B;

// Checks when the director redraws a screen that holds a video view. A second thread offers
// solid-coloured frames, then the test turns mainLoop by hand, watches the drawn-frame counter and
// reads the centre pixel to learn which frame was shown. SetUp turns the loop until it stops
// drawing, so a later draw can be put down to an offered frame. The director is a shared
// singleton, so TearDown ends it and detaches the view before the next test.
std::vector<unsigned char> solid(Color4B c) {
    std::vector<unsigned char> f(static_cast<size_t>(CVideoView::kFrameBytes));
    for (size_t i = 0; i < f.size(); i += 4) {
        f[i] = c.r;
        f[i + 1] = c.g;
        f[i + 2] = c.b;
        f[i + 3] = c.a;
    }
    return f;
}

class VideoViewRedrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_glview = engine::GLView::createHeadless(1280, 720);
        ASSERT_NE(m_glview, nullptr);
        // The fixture's own reference, given up in TearDown after the director has let go of the
        // view.
        m_glview->retain();
        m_glview->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::EXACT_FIT);
        director->setOpenGLView(m_glview);
        engine::Scene* scene = engine::Scene::create();
        m_video = CVideoView::create();
        ASSERT_NE(m_video, nullptr);
        m_video->setPosition(engine::Vec2(640, 360));
        scene->addChild(m_video);
        director->runWithScene(scene);
        director->mainLoop(0);
        ASSERT_TRUE(settles());
    }
    void TearDown() override {
        director->end();
        // One more turn after end() lets the shutdown run while the view is still attached.
        director->mainLoop(0);
        director->setOpenGLView(nullptr);
        if (m_glview) {
            m_glview->end();
            m_glview->release();
        }
        engine::AutoreleasePool::getInstance()->clear();
    }
    bool drawsNextFrame() {
        const unsigned long before = director->getDrawnFrames();
        director->mainLoop(1.0f / 30);
        // The counter moves only when a frame is really drawn, so an unchanged value means the
        // loop turned without drawing.
        return director->getDrawnFrames() == before + 1;
    }
    bool settles() {
        // The limit turns a screen that redraws for ever into a failure instead of a hang.
        for (int i = 0; i < 100; ++i)
            if (!drawsNextFrame()) return true;
        return false;
    }
    // Offers the frames from a thread of their own, as the decoder does.
    void offerFromDecoder(const std::vector<Color4B>& colors) {
        std::thread decoder([this, &colors] {
            for (const Color4B& c : colors) {
                const std::vector<unsigned char> f = solid(c);
                EXPECT_TRUE(m_video->RenderFrame(CVideoView::kRGBA8888, f.data(), static_cast<unsigned>(f.size()),
                                                 CVideoView::kWidth, CVideoView::kHeight));
            }
        });
        // Joining here puts the whole batch in the queue before the loop turns again, and keeps
        // the colours, captured by reference, alive for as long as the thread runs.
        decoder.join();
    }
    Color4B centre() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(m_glview->getRenderer()->readPixels(rgba, w, h));
        // Four bytes per pixel, row after row: at 1280x720 this is (360 * 1280 + 640) * 4 =
        // 1845760.
        const size_t i = (static_cast<size_t>(h / 2) * w + w / 2) * 4;
        return Color4B(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
    }

    engine::Director* director = engine::Director::getInstance();
    engine::GLView* m_glview = nullptr;
    CVideoView* m_video = nullptr;  // child of the running scene
};

TEST_F(VideoViewRedrawTest, AFrameFromTheDecoderIsDrawnOnTheNextFrameOfAnIdleScreen) {
    offerFromDecoder({Color4B(250, 0, 0, 255)});
    EXPECT_TRUE(drawsNextFrame()) << "the waiting frame was not drawn";
    EXPECT_EQ(centre(), Color4B(250, 0, 0, 255));
    EXPECT_EQ(m_video->GetQueuedFrameCount(), 0u);
    EXPECT_TRUE(settles());
    EXPECT_EQ(centre(), Color4B(250, 0, 0, 255)) << "idle frames lost the picture";
}

TEST_F(VideoViewRedrawTest, QueuedFramesAreDrawnOnePerFrameThenTheScreenRests) {
    const std::vector<Color4B> colors = {Color4B(250, 0, 0, 255), Color4B(0, 240, 0, 255), Color4B(0, 0, 230, 255)};
    offerFromDecoder(colors);
    for (size_t k = 0; k < colors.size(); ++k) {
        // ASSERT stops at the first missing draw, since the colours after it would be compared one
        // step out.
        ASSERT_TRUE(drawsNextFrame()) << "frame " << k << " stayed in the queue";
        EXPECT_EQ(centre(), colors[k]) << "frame " << k;
    }
    EXPECT_EQ(m_video->GetQueuedFrameCount(), 0u);
    EXPECT_TRUE(settles());
}

}  // namespace
