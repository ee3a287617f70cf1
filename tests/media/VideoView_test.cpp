// The video view on a headless 1280x720 view: frames are pushed as a decoder thread would and the
// picture is read back from the drawn frame.
#include "VideoView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL.h>

#include "2d/Scene.h"
#include "app/Application.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

namespace {

using engine::Color4B;

// Bytes go out in the order r, g, b, a of the colour, with no padding between rows. Nothing in
// them says which format they are, so the caller's format argument decides how they read:
// Color4B(0, 0, 250, 255) declared as B G R A is red. The cast comes first so that the product is
// computed in size_t.
std::vector<unsigned char> solidFrame(Color4B c, int w = CVideoView::kWidth, int h = CVideoView::kHeight) {
    std::vector<unsigned char> f(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < f.size(); i += 4) {
        f[i] = c.r;
        f[i + 1] = c.g;
        f[i + 2] = c.b;
        f[i + 3] = c.a;
    }
    return f;
}

// The format is fixed to R G B A and the length is the whole vector, so a frame of another size
// needs its own w and h passed along. The result is true when the view queued the frame.
bool offer(CVideoView* view, const std::vector<unsigned char>& f, unsigned w = CVideoView::kWidth,
           unsigned h = CVideoView::kHeight) {
    return view->RenderFrame(CVideoView::kRGBA8888, f.data(), static_cast<unsigned>(f.size()), w, h);
}

// Neither black nor transparent, so a see-through pixel reads 10, 20, 30 while an opaque black one
// reads 0, 0, 0. Several tests rely on telling these two apart.
const Color4B kBackground(10, 20, 30, 255);
const Color4B kRed(250, 0, 0, 255), kGreen(0, 240, 0, 255), kBlue(0, 0, 230, 255), kWhite(255, 255, 255, 255);

// Each test gets a fresh headless window. Views from makeView() carry a reference that the test
// gives back with release() before TearDown() ends the window.
class VideoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_glview = engine::GLView::createHeadless(1280, 720);
        ASSERT_NE(m_glview, nullptr);
        // The fixture holds its own reference until TearDown(), so the pool clears in makeView()
        // cannot end the window in the middle of a test.
        m_glview->retain();
        // Design size and window size are equal, so one world unit is one pixel. drawAndRead()
        // depends on this when it uses world coordinates as pixel indexes.
        m_glview->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::EXACT_FIT);
    }
    void TearDown() override {
        // The pool is emptied while the window still exists, so objects that die here can still
        // reach it. The null check below is needed because TearDown() also runs after a failed
        // assertion in SetUp().
        engine::AutoreleasePool::getInstance()->clear();
        if (m_glview) {
            m_glview->end();
            m_glview->release();
        }
    }
    // A view placed as the screens place it, owned by the test.
    template <class View = CVideoView>
    View* makeView() {
        View* view = View::create();
        if (!view) return nullptr;
        // The retain has to come before the clear: the clear drops the pool's reference, and the
        // one left belongs to the test. The test's release() then destroys the view at once
        // instead of at some later pool clear.
        view->retain();
        engine::AutoreleasePool::getInstance()->clear();
        view->setContentSize(engine::Size(1280, 720));
        // Half of 1280x720, the middle of the window. The tests that read near the corners, such
        // as (3, 3) and (1279, 719), need the view to cover the whole window.
        view->setPosition(engine::Vec2(640, 360));
        return view;
    }
    // Draws one frame with `view` over the background; returns the pixel at world (x, y).
    Color4B drawAndRead(engine::Node* view, int x = 640, int y = 360) {
        engine::Renderer* r = m_glview->getRenderer();
        r->beginFrame(kBackground);
        // The node is visited directly, without a Director or a scene, so one call is exactly one
        // draw of the view. Tests count on this when they match calls to queued frames.
        view->visit(r, engine::AffineTransform::IDENTITY, 0);
        r->endFrame();
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(r->readPixels(rgba, w, h));
        // World y grows upwards while the rows read back start at the top, hence h - 1 - y. For
        // (640, 360) the row is 359 and the index is (359 * 1280 + 640) * 4 = 1840640.
        const size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
        return Color4B(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
    }
    // Alpha is left out, and two steps per channel are allowed for rounding in blending.
    static bool near(Color4B a, Color4B b) {
        auto d = [](int x, int y) { return x > y ? x - y : y - x; };
        return d(a.r, b.r) <= 2 && d(a.g, b.g) <= 2 && d(a.b, b.b) <= 2;
    }

    engine::GLView* m_glview = nullptr;
};

// Transparency is checked by its effect: the draw leaves the background colour in place, where an
// opaque black texture would read 0, 0, 0. The second read near a corner shows that this is not
// limited to the middle.
TEST_F(VideoViewTest, StartsAsTransparentBlack1280x720) {
    CVideoView* view = makeView();
    ASSERT_NE(view, nullptr);
    engine::Texture2D* tex = view->getTexture();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->getPixelsWide(), 1280);
    EXPECT_EQ(tex->getPixelsHigh(), 720);
    EXPECT_EQ(view->GetQueuedFrameCount(), 0u);
    EXPECT_TRUE(near(drawAndRead(view), kBackground)) << "the empty view is not transparent";
    EXPECT_TRUE(near(drawAndRead(view, 3, 3), kBackground));
    view->release();
}

// When the queue is full the newest frame is the one refused. The four draws that follow still
// show the first four colours in the order offered, so nothing older was pushed out to make room.
TEST_F(VideoViewTest, QueuesFourFramesDropsTheFifthAndDrawsOnePerDraw) {
    CVideoView* view = makeView();
    ASSERT_NE(view, nullptr);
    const Color4B colors[] = {kRed, kGreen, kBlue, kWhite};
    for (const Color4B& c : colors) EXPECT_TRUE(offer(view, solidFrame(c)));
    EXPECT_FALSE(offer(view, solidFrame(Color4B(7, 7, 7, 255)))) << "a fifth frame was queued";
    EXPECT_EQ(view->GetQueuedFrameCount(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(near(drawAndRead(view), colors[k])) << "draw " << k;
        // One draw takes one frame, so the count after draws 0 to 3 is 3, 2, 1 and 0.
        EXPECT_EQ(view->GetQueuedFrameCount(), static_cast<size_t>(3 - k));
    }
    // Room again once drawn.
    EXPECT_TRUE(offer(view, solidFrame(kGreen)));
    view->release();
}

TEST_F(VideoViewTest, EmptyDrawKeepsTheLastPicture) {
    CVideoView* view = makeView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(offer(view, solidFrame(kBlue)));
    EXPECT_TRUE(near(drawAndRead(view), kBlue));
    // Taken after the first draw has uploaded the blue frame. Two more draws with an empty queue
    // must leave the counter at this value, while the picture stays on screen up to the top right
    // corner.
    const unsigned uploads = view->getTexture()->getUpdateCount();
    EXPECT_TRUE(near(drawAndRead(view), kBlue));
    EXPECT_TRUE(near(drawAndRead(view, 1279, 719), kBlue));
    EXPECT_EQ(view->getTexture()->getUpdateCount(), uploads) << "an empty draw touched the texture";
    view->release();
}

// Holds the queue lock inside the upload until the test says so.
class BlockingView : public CVideoView {
public:
    // Hides the base class's create(), which could not build this type; makeView<BlockingView>()
    // picks this one through its template argument. An object whose init() fails never reaches the
    // pool, so it is deleted here.
    static BlockingView* create() {
        auto* v = new BlockingView();
        if (v->init()) {
            v->autorelease();
            return v;
        }
        delete v;
        return nullptr;
    }
    // Fulfilled when the drawing side enters the upload. A promise can be set once only, so a view
    // of this type must not upload a second frame: set_value() would throw.
    std::promise<void> uploading;
    // Must be assigned before the first draw with a queued frame, because waiting on a
    // shared_future without a state is undefined.
    std::shared_future<void> proceed;

protected:
    bool UploadFrame(const VideoFrame& frame) override {
        uploading.set_value();
        // The limit keeps a failing run finite. If the producer did wait for the queue, neither
        // side could go on until this wait runs out.
        proceed.wait_for(std::chrono::seconds(10));
        return CVideoView::UploadFrame(frame);
    }
};

// Two promises fix the interleaving: the producer starts its offer after the upload has begun, and
// the upload goes on after the offer has returned. The offer therefore falls inside the time the
// queue is held, without depending on sleeps.
TEST_F(VideoViewTest, FrameOfferedWhileDrawHoldsTheQueueIsDroppedWithoutWaiting) {
    BlockingView* view = makeView<BlockingView>();
    ASSERT_NE(view, nullptr);
    std::promise<void> go;
    view->proceed = go.get_future().share();
    ASSERT_TRUE(offer(view, solidFrame(kRed)));
    // Built before the producer starts, so that between the two signals it does nothing but make
    // the offer.
    const std::vector<unsigned char> green = solidFrame(kGreen);

    // The producer runs while draw is inside the upload; it must come back by itself, false.
    std::future<bool> offered = std::async(std::launch::async, [&] {
        view->uploading.get_future().wait();
        const bool ok = offer(view, green);
        // Set after the offer has come back, whatever its result. Setting it earlier would let the
        // upload finish and the queue become free while the offer was still under way.
        go.set_value();
        return ok;
    });
    // The draw runs on the test's own thread and blocks inside UploadFrame() until the producer
    // signals. Red is still the picture shown, because the green frame never entered the queue.
    EXPECT_TRUE(near(drawAndRead(view), kRed));
    ASSERT_EQ(offered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(offered.get()) << "the producer waited for the drawing side";
    EXPECT_EQ(view->GetQueuedFrameCount(), 0u);
    view->release();
}

// Red is drawn first so that the texture holds a known picture, then green is left waiting. After
// Close() the green frame must be gone, blue must be refused, and a further draw must still show
// red.
TEST_F(VideoViewTest, NothingIsAcceptedOnceClosing) {
    CVideoView* view = makeView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(offer(view, solidFrame(kRed)));
    EXPECT_TRUE(near(drawAndRead(view), kRed));
    ASSERT_TRUE(offer(view, solidFrame(kGreen)));
    view->Close();
    EXPECT_EQ(view->GetQueuedFrameCount(), 0u) << "queued frames outlived Close";
    EXPECT_FALSE(offer(view, solidFrame(kBlue)));
    EXPECT_TRUE(near(drawAndRead(view), kRed)) << "the last picture stays";
    view->release();
}

TEST_F(VideoViewTest, RejectsFramesThatDoNotFit) {
    CVideoView* view = makeView();
    ASSERT_NE(view, nullptr);
    // One pixel too wide, with a buffer that really holds 1281x720 pixels, so the refusal cannot
    // be put down to missing bytes.
    const std::vector<unsigned char> big = solidFrame(kRed, 1281, 720);
    const std::vector<unsigned char> full = solidFrame(kRed);
    // Each row breaks one rule. The too long one claims 640 * 360 * 4 + 4 = 921604 bytes, one
    // pixel more than its size can hold, although the buffer behind it is larger still. The last
    // one has 16 bytes, a full row of 4 pixels, but no height.
    const struct {
        const char* what;
        const unsigned char* data;
        unsigned length, width, height;
    } cases[] = {
        {"null data", nullptr, CVideoView::kFrameBytes, 1280, 720},
        {"no bytes", full.data(), 0, 1280, 720},
        {"length above width*height*4", full.data(), 640 * 360 * 4 + 4, 640, 360},
        {"wider than the texture", big.data(), static_cast<unsigned>(big.size()), 1281, 720},
        {"zero height", full.data(), 16, 4, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(view->RenderFrame(CVideoView::kRGBA8888, c.data, c.length, c.width, c.height)) << c.what;
    }
    EXPECT_EQ(view->GetQueuedFrameCount(), 0u);
    // A short frame is accepted; what it lacks is zeroed, not left over from an earlier frame.
    ASSERT_TRUE(offer(view, solidFrame(kGreen)));
    // Drawn for its effect only: green has now passed through the queue and into the texture, so
    // bytes left over from it would show up in the next check.
    drawAndRead(view);
    // Half the bytes cover the first 360 rows. World y 600 is row 119 and must be red; y 100 is
    // row 619, past the data, where zeroed pixels have alpha 0 and let the background through.
    ASSERT_TRUE(view->RenderFrame(CVideoView::kRGBA8888, full.data(), CVideoView::kFrameBytes / 2, 1280, 720));
    EXPECT_TRUE(near(drawAndRead(view, 640, 600), kRed)) << "top half is the data";
    EXPECT_TRUE(near(drawAndRead(view, 640, 100), kBackground)) << "bottom half must be transparent";
    view->release();
}

TEST_F(VideoViewTest, SinkTakesPackedRgbaFrames) {
    CVideoView* view = makeView();
    ASSERT_NE(view, nullptr);
    const std::vector<unsigned char> f = solidFrame(kBlue);
    Ostrel::Video_DATA_OUT out{};
    out.format = Ostrel::OUT_VIDEO_RGBA8888;
    out.width = 1280;
    out.height = 720;
    // 5120 + 64 = 5184 bytes per row. The test reads no result from RenderVideo(), so the queue
    // count is what tells whether the frame was taken. Afterwards only the stride is changed,
    // which makes it the deciding field.
    out.stride = 1280 * 4 + 64;  // padded rows are not a packed frame
    out.data = f.data();
    out.length = static_cast<unsigned>(f.size());
    Ostrel::I_VideoRender* sink = view;
    sink->RenderVideo(&out);
    EXPECT_EQ(view->GetQueuedFrameCount(), 0u);
    out.stride = 1280 * 4;
    sink->RenderVideo(&out);
    EXPECT_EQ(view->GetQueuedFrameCount(), 1u);
    EXPECT_TRUE(near(drawAndRead(view), kBlue));
    view->release();
}

TEST_F(VideoViewTest, TakesBothByteOrdersAndKnowsDecodedPicturesAreOpaque) {
    // kRed in B G R A order is blue in R G B A order: a frame read in the wrong order shows blue.
    const Color4B translucent(250, 0, 0, 128);
    // `stored` is the byte order in memory and `shown` the colour on screen. Among the raw rows,
    // alpha 255 must report an opaque texture and alpha 128 must not.
    const struct {
        const char* what;
        bool viaSink;
        int format;  // Ostrel output format through the sink, the engine's value through RenderFrame
        Color4B stored;
        Color4B shown;
        bool opaque;
    } cases[] = {
        {"decoder, R G B A", true, Ostrel::OUT_VIDEO_RGBA8888, kRed, kRed, true},
        {"decoder, B G R A", true, Ostrel::OUT_VIDEO_BGRA8888, Color4B(0, 0, 250, 255), kRed, true},
        {"raw, R G B A", false, CVideoView::kRGBA8888, kGreen, kGreen, true},
        {"raw, B G R A", false, CVideoView::kBGRA8888, Color4B(0, 0, 250, 255), kRed, true},
        {"raw, translucent", false, CVideoView::kRGBA8888, translucent, Color4B(130, 10, 15, 255), false},
    };
    // A new view for each row, so neither the queue nor the texture's opaque flag carries over
    // from the row before.
    for (const auto& c : cases) {
        CVideoView* view = makeView();
        ASSERT_NE(view, nullptr);
        const std::vector<unsigned char> f = solidFrame(c.stored);
        if (c.viaSink) {
            Ostrel::Video_DATA_OUT out{};
            out.format = c.format;
            out.width = 1280;
            out.height = 720;
            out.stride = 1280 * 4;
            out.data = f.data();
            out.length = static_cast<unsigned>(f.size());
            static_cast<Ostrel::I_VideoRender*>(view)->RenderVideo(&out);
        } else {
            ASSERT_TRUE(view->RenderFrame(c.format, f.data(), static_cast<unsigned>(f.size()), 1280, 720)) << c.what;
        }
        // Checked before the draw because the sink path gives no result of its own; without a
        // queued frame the colour check would look at an empty view.
        ASSERT_EQ(view->GetQueuedFrameCount(), 1u) << c.what;
        const Color4B shown = drawAndRead(view);
        EXPECT_TRUE(near(shown, c.shown)) << c.what << ": " << int(shown.r) << "," << int(shown.g) << "," << int(shown.b);
        EXPECT_EQ(view->getTexture()->isOpaque(), c.opaque) << c.what;
        view->release();
    }
    // An unknown output format is not shown.
    CVideoView* view = makeView();
    const std::vector<unsigned char> f = solidFrame(kRed);
    Ostrel::Video_DATA_OUT out{};
    // Size, stride and length are those of a good frame, so the format is the one thing left to
    // refuse.
    out.format = 99;
    out.width = 1280;
    out.height = 720;
    out.stride = 1280 * 4;
    out.data = f.data();
    out.length = static_cast<unsigned>(f.size());
    static_cast<Ostrel::I_VideoRender*>(view)->RenderVideo(&out);
    EXPECT_EQ(view->GetQueuedFrameCount(), 0u);
    view->release();
}

// The sink can hand out its own memory: the decoder asks for a buffer, writes the picture into it
// and passes the same pointer back through RenderVideo(). A null answer means that nothing is lent
// for that request.
TEST_F(VideoViewTest, LendsItsSlotsSoDecodedFramesAreNotCopied) {
    CVideoView* view = makeView();
    ASSERT_NE(view, nullptr);
    Ostrel::I_VideoRender* sink = view;
    int stride = 0;
    // Only what its slots hold: B G R A at 1280x720.
    EXPECT_EQ(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_RGBA8888, 1280, 720, &stride), nullptr);
    EXPECT_EQ(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_BGRA8888, 640, 360, &stride), nullptr);
    uint8_t* lent = sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_BGRA8888, 1280, 720, &stride);
    ASSERT_NE(lent, nullptr);
    // The rows of a slot may be longer than the picture, so whoever fills it has to step by the
    // stride returned and not by 1280 * 4.
    EXPECT_GE(stride, 1280 * 4);
    EXPECT_EQ(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_BGRA8888, 1280, 720, &stride), lent)
        << "a slot not given back is lent again, not a second one";

    // Acts as the decoder: fills the picture row by row and gives the slot back. `stride` is
    // captured by reference, so it is the value from the latest successful request. The colour's
    // fields are plain byte positions here, so its r ends up as blue.
    auto deliver = [&](uint8_t* memory, Color4B bgra) {
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) {
                uint8_t* p = memory + size_t(y) * size_t(stride) + size_t(x) * 4;
                p[0] = bgra.r;
                p[1] = bgra.g;
                p[2] = bgra.b;
                p[3] = bgra.a;
            }
        Ostrel::Video_DATA_OUT out{};
        out.format = Ostrel::OUT_VIDEO_BGRA8888;
        out.width = 1280;
        out.height = 720;
        out.stride = stride;
        out.data = memory;
        // The length counts any padding at the row ends too, since it is the stride times the
        // rows.
        out.length = static_cast<unsigned>(stride * 720);
        sink->RenderVideo(&out);
    };
    deliver(lent, Color4B(0, 0, 250, 255));  // red, in B G R A order
    EXPECT_EQ(view->GetQueuedFrameCount(), 1u);
    EXPECT_TRUE(near(drawAndRead(view), kRed));
    EXPECT_TRUE(view->getTexture()->isOpaque());

    // Four waiting frames fill the queue: nothing more is lent until one is drawn.
    for (int k = 0; k < 4; ++k) {
        uint8_t* memory = sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_BGRA8888, 1280, 720, &stride);
        ASSERT_NE(memory, nullptr) << k;
        deliver(memory, Color4B(0, uint8_t(100 + k), 0, 255));
    }
    EXPECT_EQ(view->GetQueuedFrameCount(), 4u);
    EXPECT_EQ(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_BGRA8888, 1280, 720, &stride), nullptr);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(near(drawAndRead(view), Color4B(0, uint8_t(100 + k), 0, 255))) << k;
    // The four draws have emptied the queue, so a slot is free again. It is not given back, which
    // means that Close() below runs with a slot still lent.
    EXPECT_NE(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_BGRA8888, 1280, 720, &stride), nullptr);
    view->Close();
    EXPECT_EQ(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_BGRA8888, 1280, 720, &stride), nullptr);
    view->release();
}

// Where frames are taken as planes (forced here on the software renderer, which converts them when
// drawing as a GPU would): the decoder writes I420 into the lent slots, each draw uploads the
// oldest into the one planar texture, packed frames are converted on the way, and nothing is drawn
// before the first picture.
std::vector<uint8_t> planesOf(Color4B c) {
    // BT.601 limited range, as the decoder's planes are.
    const int y = ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16;
    const int u = ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128;
    const int v = ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128;
    // The planes lie back to back: 921600 bytes of Y, then 230400 of U ending at 1152000, then V
    // up to the end. U and V have a quarter of the samples, one for each 2x2 block of pixels.
    std::vector<uint8_t> p(CVideoView::kPlanarBytes);
    std::fill(p.begin(), p.begin() + 1280 * 720, uint8_t(y));
    std::fill(p.begin() + 1280 * 720, p.begin() + 1280 * 720 * 5 / 4, uint8_t(u));
    std::fill(p.begin() + 1280 * 720 * 5 / 4, p.end(), uint8_t(v));
    return p;
}

// Wider than near() because the colour is rounded on the way to limited-range planes and again on
// the way back.
bool roughly(Color4B a, Color4B b) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(a.r, b.r) <= 6 && d(a.g, b.g) <= 6 && d(a.b, b.b) <= 6;
}

TEST_F(VideoViewTest, PlanesAreLentDrawnInOrderAndAskedOfTheDecoder) {
    CVideoView* view = CVideoView::createWithPlanes();
    ASSERT_NE(view, nullptr);
    // This view does not come from makeView(), but the makeView() call further down clears the
    // pool while it is still in use. Without this reference it could be destroyed there.
    view->retain();
    view->setContentSize(engine::Size(1280, 720));
    view->setPosition(engine::Vec2(640, 360));
    EXPECT_TRUE(view->TakesPlanes());
    EXPECT_EQ(view->PreferredVideoFormat(), Ostrel::OUT_VIDEO_I420);
    EXPECT_TRUE(view->getTexture()->isPlanar());
    // Compared exactly, without a tolerance: if nothing is drawn, the pixel is the clear colour
    // itself.
    EXPECT_EQ(drawAndRead(view), kBackground) << "nothing drawn before the first picture";
    Ostrel::I_VideoRender* sink = view;
    int stride = 0;
    EXPECT_EQ(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_BGRA8888, 1280, 720, &stride), nullptr);
    const Color4B colours[] = {Color4B(200, 40, 40, 255), Color4B(30, 180, 60, 255), Color4B(20, 60, 210, 255),
                               Color4B(128, 128, 128, 255)};
    for (const Color4B& c : colours) {
        uint8_t* memory = sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_I420, 1280, 720, &stride);
        ASSERT_NE(memory, nullptr);
        // The stride is that of the Y plane. Being exactly 1280 it leaves no padding, which is why
        // the planes can be written with a single copy.
        ASSERT_EQ(stride, 1280);
        const std::vector<uint8_t> planes = planesOf(c);
        std::copy(planes.begin(), planes.end(), memory);
        Ostrel::Video_DATA_OUT out{};
        out.format = Ostrel::OUT_VIDEO_I420;
        out.width = 1280;
        out.height = 720;
        out.stride = stride;
        out.data = memory;
        out.length = CVideoView::kPlanarBytes;
        sink->RenderVideo(&out);
    }
    EXPECT_EQ(view->GetQueuedFrameCount(), 4u);
    EXPECT_EQ(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_I420, 1280, 720, &stride), nullptr) << "queue full";
    for (const Color4B& c : colours) {
        const Color4B got = drawAndRead(view, 100, 100);
        EXPECT_TRUE(roughly(got, c)) << int(got.r) << " " << int(got.g) << " " << int(got.b);
    }
    EXPECT_TRUE(view->getTexture()->isOpaque());
    EXPECT_TRUE(roughly(drawAndRead(view), colours[3])) << "an empty draw keeps the last picture";
    // A packed frame is converted to planes; what it does not cover is black.
    const std::vector<unsigned char> small = solidFrame(Color4B(220, 200, 30, 255), 640, 360);
    // The small frame lands in the top left corner. World (100, 700) is row 19 and lies inside
    // 640x360; (1000, 100) is row 619 and lies outside. Planes carry no alpha, so the uncovered
    // part is black here, where the packed view let the background through.
    ASSERT_TRUE(offer(view, small, 640, 360));
    EXPECT_TRUE(roughly(drawAndRead(view, 100, 700), Color4B(220, 200, 30, 255)));
    EXPECT_TRUE(roughly(drawAndRead(view, 1000, 100), Color4B(0, 0, 0, 255)));
    // Planes are refused by a view that takes packed frames.
    CVideoView* packed = makeView();
    ASSERT_NE(packed, nullptr);
    EXPECT_FALSE(packed->TakesPlanes()) << "the software renderer converts planes on the CPU: not chosen";
    EXPECT_EQ(packed->PreferredVideoFormat(), Ostrel::OUT_VIDEO_BGRA8888);
    const std::vector<uint8_t> planes = planesOf(kRed);
    Ostrel::Video_DATA_OUT out{};
    // A complete, well-formed planar frame, so its refusal can only come from the kind of view it
    // is given to.
    out.format = Ostrel::OUT_VIDEO_I420;
    out.width = 1280;
    out.height = 720;
    out.stride = 1280;
    out.data = planes.data();
    out.length = CVideoView::kPlanarBytes;
    static_cast<Ostrel::I_VideoRender*>(packed)->RenderVideo(&out);
    EXPECT_EQ(packed->GetQueuedFrameCount(), 0u);
    packed->release();
    view->Close();
    EXPECT_EQ(sink->AcquireVideoBuffer(Ostrel::OUT_VIDEO_I420, 1280, 720, &stride), nullptr);
    view->release();
}

}  // namespace

// A backlog drains by itself: frames queued before the loop runs (a burst, or frames that came
// while the view was not drawn) are drawn one per frame without waiting for new ones. The tick is an
// hour long, so a backlog that did not ask for the next frame would hang here until the time-out.
namespace {

std::atomic<int> g_uploads{0};        // by the backlog test's view; read by its closing thread
std::atomic<bool> g_giveUp{false};     // the closing thread's deadline passed

// Counts an upload as it starts, before the base class does the work. The draws happen on the
// thread that runs the application, and the closing thread only reads the counter.
class CountingView : public CVideoView {
public:
    static CountingView* create() {
        CountingView* v = new CountingView();
        if (v->init()) {
            v->autorelease();
            return v;
        }
        delete v;
        return nullptr;
    }

protected:
    bool UploadFrame(const VideoFrame& frame) override {
        ++g_uploads;
        return CVideoView::UploadFrame(frame);
    }
};

class BacklogApp : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        engine::Director* director = engine::Director::getInstance();
        // In seconds. No regular tick arrives within the test, so each frame after the first has
        // to be asked for by somebody.
        director->setAnimationInterval(3600);
        engine::Scene* scene = engine::Scene::create();
        CVideoView* view = CountingView::create();
        view->setContentSize(engine::Size(1280, 720));
        view->setPosition(engine::Vec2(640, 360));
        scene->addChild(view);
        // Three frames fit in the queue of four. They are offered before the loop starts, so no
        // later arrival can wake it.
        for (const Color4B& c : {kRed, kGreen, kBlue}) offer(view, solidFrame(c));
        // Runs as part of a frame, so the end is noticed only when another frame comes after the
        // third upload. The closing thread asks for that one.
        scene->schedule(
            [director](float) {
                if (g_uploads.load() >= 3 || g_giveUp.load()) director->end();
            },
            "watch");
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

TEST(VideoViewBacklog, QueuedFramesAreDrawnWithoutWaitingForNewOnes) {
    // Tells SDL to leave SIGINT and SIGTERM alone, so the test process can still be interrupted.
    // It has to be set before SDL starts up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    engine::GLView* glview = engine::GLView::createHeadless(1280, 720);
    ASSERT_NE(glview, nullptr);
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(glview);
    // Both flags live as long as the process, so they are reset here for runs that repeat the
    // test.
    g_uploads = 0;
    g_giveUp = false;
    BacklogApp app;
    // Ending takes frames of its own: once the backlog has been drawn, this asks for them.
    std::atomic<bool> done{false};
    std::thread closer([&] {
        // A stuck backlog fails the test after a generous wait instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done.load()) {
            if (std::chrono::steady_clock::now() > deadline) g_giveUp = true;
            // No frame is requested while the backlog is still draining: such a request would
            // itself move the queue along and hide a view that failed to ask. It is repeated every
            // 5 ms until run() has returned.
            if (g_uploads.load() >= 3 || g_giveUp.load()) engine::Application::requestFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_EQ(app.run(), 0);
    // The thread uses `done` by reference, so it is told to stop and joined before the variable
    // goes away.
    done = true;
    closer.join();
    // After a timeout the loop ends as well, but with fewer than three uploads, so this is where a
    // stuck backlog shows up.
    EXPECT_EQ(g_uploads.load(), 3) << "every queued picture drawn";
    // The Director is shared by the whole process; window and interval are put back so that later
    // tests do not inherit an hour-long tick.
    director->setOpenGLView(nullptr);
    director->setAnimationInterval(1.0 / 60);
}

}  // namespace
