// The renderer's shortcuts (an opaque picture copied instead of blended, the clear skipped under a
// full-screen opaque picture, stretched copies kept) must leave every pixel as the plain path
// leaves it: each scene of the table is drawn both ways and the frames compared byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "RenderFixture.h"
#include "render/PixelRows.h"
#include "render/SDLRenderer.h"
#include "render/Texture2D.h"

using namespace engine;
using rendertest::Frame;

namespace {

// Turns about the picture's own lower-left corner and then moves that corner to (x, y). With the
// default of 0 degrees the matrix is a plain shift.
AffineTransform place(float x, float y, float degrees = 0) {
    AffineTransform t;
    const float r = degrees * float(M_PI) / 180.0f;
    t.a = std::cos(r);
    t.b = std::sin(r);
    t.c = -std::sin(r);
    t.d = std::cos(r);
    t.tx = x;
    t.ty = y;
    return t;
}

// A picture with detail in every channel, so that a wrong byte order or a wrong stretch shows;
// `alpha` < 0 gives alpha varying over the picture.
std::vector<uint8_t> pattern(int w, int h, int alpha) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Values wrap at 256, which is harmless here: x = 36, y = 10 gives 262, stored as 6.
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(255 - x * 3);
            // Varying alpha stays between 40 and 239, so no pixel is fully clear or fully opaque.
            // For example x = 20, y = 5 gives 40 + 235 % 200 = 75.
            p[3] = uint8_t(alpha >= 0 ? alpha : 40 + (x * 11 + y * 3) % 200);
        }
    return px;
}

// Adds four pictures and a way to draw one scene with the shortcuts on or off. The fixture owns a
// reference to each texture from SetUp to TearDown, so scenes may use the pointers freely but must
// not release them.
class ShortcutTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        rendertest::RenderTest::SetUp();
        // A background that differs from the clear colour everywhere a scene leaves it visible.
        background = rendertest::textureFrom(pattern(64, 64, -1), 64, 64);
        opaque = rendertest::textureFrom(pattern(80, 60, 255), 80, 60);
        translucent = rendertest::textureFrom(pattern(90, 70, -1), 90, 70);
        // As large as the target, so drawn at its own size from (0, 0) it covers every pixel, the
        // condition for skipping the clear.
        video = rendertest::textureFrom(pattern(1280, 720, 255), 1280, 720);
        ASSERT_TRUE(background && opaque && translucent && video);
    }
    void TearDown() override {
        // Textures go before the base class ends the view. An entry is null when SetUp stopped
        // early or the texture could not be made.
        for (Texture2D* t : {background, opaque, translucent, video})
            if (t) t->release();
        rendertest::RenderTest::TearDown();
    }
    // Draws a magenta frame, then the scene over a green clear, and returns the second frame. If a
    // clear were wrongly skipped, magenta would remain where green belongs. The shortcut switch
    // stays as set after the return.
    Frame draw(const std::function<void(SDLRenderer*)>& scene, bool shortcuts) {
        // Whatever an earlier frame left must not show through: a skipped clear would let it.
        renderer()->beginFrame(Color4B(255, 0, 255, 255));
        renderer()->endFrame();
        // Set before beginFrame, so the whole scene, its clear included, is drawn under one
        // setting.
        renderer()->setShortcutsEnabled(shortcuts);
        renderer()->beginFrame(Color4B(20, 200, 30, 255));
        scene(renderer());
        renderer()->endFrame();
        return readFrame();
    }
    // Draws the whole texture. It is a 1:1 draw when size equals the texture's pixel size and a
    // stretch otherwise, and the scenes choose between those paths through size alone.
    static void quad(SDLRenderer* r, Texture2D* t, const Size& size, const AffineTransform& at,
                     Color4B color = Color4B(255, 255, 255, 255)) {
        r->drawTexture(t, Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh())), size, at, color);
    }

    Texture2D* background = nullptr;
    Texture2D* opaque = nullptr;
    Texture2D* translucent = nullptr;
    Texture2D* video = nullptr;
};

// Each scene is drawn three times and must not depend on state from an earlier run. The table
// pairs scenes that can take a shortcut with close neighbours that must not, such as a tint, a
// rotation, a clip or one uncovered column.
TEST_F(ShortcutTest, EveryShortcutDrawsThePixelsOfThePlainPath) {
    const Color4B white(255, 255, 255, 255);
    struct Case {
        const char* name;
        std::function<void(SDLRenderer*)> scene;
    };
    const Case cases[] = {
        {"opaque 1:1 over a picture",
         [&](SDLRenderer* r) {
             quad(r, background, Size(400, 300), place(0, 0));
             quad(r, opaque, Size(80, 60), place(37, 41));
         }},
        {"opaque stretched", [&](SDLRenderer* r) { quad(r, opaque, Size(333, 177), place(10, 20)); }},
        {"opaque tinted", [&](SDLRenderer* r) { quad(r, opaque, Size(160, 120), place(5, 5), Color4B(200, 90, 30, 255)); }},
        {"opaque at half opacity",
         [&](SDLRenderer* r) {
             quad(r, background, Size(300, 300), place(0, 0));
             quad(r, opaque, Size(80, 60), place(20, 20), Color4B(255, 255, 255, 128));
         }},
        {"opaque rotated (its corners stay)",
         [&](SDLRenderer* r) {
             quad(r, background, Size(300, 300), place(0, 0));
             // Turned by 30 degrees, the picture leaves the corners of its bounding box uncovered.
             // Copying it as an upright block would overwrite the background there.
             quad(r, opaque, Size(80, 60), place(150, 100, 30));
         }},
        {"opaque added",
         [&](SDLRenderer* r) {
             quad(r, background, Size(300, 300), place(0, 0));
             // No scene sets the mode back; the beginFrame of the next draw does that.
             r->setBlendMode(Renderer::BlendMode::ADDITIVE);
             quad(r, opaque, Size(80, 60), place(20, 20));
         }},
        {"translucent 1:1", [&](SDLRenderer* r) { quad(r, translucent, Size(90, 70), place(300, 200)); }},
        {"translucent 1:1 over a picture, twice",
         [&](SDLRenderer* r) {
             quad(r, background, Size(500, 400), place(0, 0));
             quad(r, translucent, Size(90, 70), place(31, 17));
             quad(r, translucent, Size(90, 70), place(60, 40));
         }},
        {"translucent 1:1 at a fractional place", [&](SDLRenderer* r) { quad(r, translucent, Size(90, 70), place(10.6f, 5.3f)); }},
        {"translucent 1:1 across a clip edge",
         [&](SDLRenderer* r) {
             quad(r, background, Size(300, 300), place(0, 0));
             // The clip spans x 33 to 79 and y 21 to 59, inside the picture's 10 to 99 and 10 to
             // 79, so all four sides of the picture are cut.
             r->pushClip(Rect(33, 21, 47, 39));
             quad(r, translucent, Size(90, 70), place(10, 10));
             r->popClip();
         }},
        {"translucent 1:1 past the target's corner", [&](SDLRenderer* r) { quad(r, translucent, Size(90, 70), place(1231, 689)); }},
        {"translucent 1:1 past the target's origin", [&](SDLRenderer* r) { quad(r, translucent, Size(90, 70), place(-45, -33)); }},
        {"translucent stretched over a picture",
         [&](SDLRenderer* r) {
             quad(r, background, Size(500, 400), place(0, 0));
             // Enlarged by a different factor on each axis, then shrunk to half or less below, so
             // both directions of scaling are compared.
             quad(r, translucent, Size(251, 389), place(13, 7));
             quad(r, translucent, Size(45, 33), place(300, 300));  // shrunk
         }},
        {"translucent stretched at fractional places",
         [&](SDLRenderer* r) { quad(r, translucent, Size(200.6f, 99.3f), place(10.7f, 20.2f)); }},
        {"translucent stretched and tinted at low opacity",
         [&](SDLRenderer* r) { quad(r, translucent, Size(300, 140), place(100, 100), Color4B(90, 250, 120, 70)); }},
        {"translucent stretched, additive",
         [&](SDLRenderer* r) {
             quad(r, background, Size(400, 400), place(0, 0));
             r->setBlendMode(Renderer::BlendMode::ADDITIVE);
             quad(r, translucent, Size(300, 250), place(40, 40));
         }},
        {"translucent stretched across a clip edge",
         [&](SDLRenderer* r) {
             // Lets through 50 to 149 of a picture that spans 0 to 199, so the stretched result is
             // needed only in part.
             r->pushClip(Rect(50, 50, 100, 100));
             quad(r, translucent, Size(200, 200), place(0, 0));
             r->popClip();
         }},
        {"translucent stretched inside a clip",
         [&](SDLRenderer* r) {
             // The picture lies at 100 to 299, wholly inside the clip: a clip is set but cuts
             // nothing.
             r->pushClip(Rect(0, 0, 600, 600));
             quad(r, translucent, Size(200, 200), place(100, 100));
             r->popClip();
         }},
        {"translucent stretched past the target's edge",
         [&](SDLRenderer* r) { quad(r, translucent, Size(300, 300), place(1100, 600)); }},
        {"nine slices, stretched",
         [&](SDLRenderer* r) {
             // A panel of slices as Scale9Sprite draws them: corners 1:1, edges and centre stretched.
             const float cuts[] = {0, 20, 70, 90};
             // Edges of the 300x300 panel in the output. The middle slice is 50 texels wide and
             // becomes 260 pixels. Source rows are scaled by 70 / 90 to fit the 70-row texture, so
             // the cut at 20 falls at about 15.6, a fractional source edge. Row 0 is the top of
             // the texture and is placed at y = 400 - 20 = 380; row 2 lands at y = 100.
             const float outs[] = {0, 20, 280, 300};
             for (int row = 0; row < 3; ++row)
                 for (int col = 0; col < 3; ++col)
                     r->drawTexture(translucent, Rect(cuts[col], cuts[row] * 70 / 90, cuts[col + 1] - cuts[col],
                                                      (cuts[row + 1] - cuts[row]) * 70 / 90),
                                    Size(outs[col + 1] - outs[col], outs[row + 1] - outs[row]),
                                    place(200 + outs[col], 400 - outs[row + 1]), white);
         }},
        {"full-screen opaque picture first, then an overlay",
         [&](SDLRenderer* r) {
             // The opaque picture comes first and hides the clear entirely. The overlays then
             // blend over it, so they would show any wrong pixel beneath them.
             quad(r, video, Size(1280, 720), place(0, 0));
             quad(r, translucent, Size(190, 720), place(0, 0));
             r->drawSolidRect(Size(100, 40), place(600, 600), Color4B(10, 10, 10, 160));
         }},
        {"opaque picture covering all but a column (the clear stays)",
         [&](SDLRenderer* r) { quad(r, video, Size(1279, 720), place(1, 0)); }},
        {"full-screen opaque picture under a clip (the clear stays)",
         [&](SDLRenderer* r) {
             // The clip stops the picture at x = 639; the right half must still show the clear
             // colour although the picture alone would cover the target.
             r->pushClip(Rect(0, 0, 640, 720));
             quad(r, video, Size(1280, 720), place(0, 0));
             r->popClip();
         }},
        {"nothing drawn", [&](SDLRenderer*) {}},
    };
    for (const Case& c : cases) {
        const Frame plain = draw(c.scene, false);
        // Twice with the shortcuts: the first draw makes the stretched copies, the second uses them.
        const Frame first = draw(c.scene, true);
        const Frame again = draw(c.scene, true);
        // Fatal, unlike the checks below: two empty or different-sized frames say nothing about
        // the scene.
        ASSERT_EQ(plain.rgba.size(), first.rgba.size());
        EXPECT_TRUE(plain.rgba == first.rgba) << c.name;
        EXPECT_TRUE(plain.rgba == again.rgba) << c.name << " (kept copies)";
    }
    renderer()->setShortcutsEnabled(true);
}

TEST_F(ShortcutTest, StretchedCopiesAreKeptAndFollowTheTexture) {
    // Stretches 90x70 to 250x180 with varying alpha, a draw for which a scaled copy is kept.
    auto scene = [&](SDLRenderer* r) { quad(r, translucent, Size(250, 180), place(30, 30)); };
    draw(scene, true);
    EXPECT_EQ(renderer()->getStretchCache().size(), 1u) << "the stretched picture was not kept";
    draw(scene, true);
    EXPECT_EQ(renderer()->getStretchCache().size(), 1u) << "the same stretch kept twice";

    // New pixels in the texture: the kept copy must not show the old ones.
    std::vector<uint8_t> red(90 * 70 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 250;
        red[i + 3] = 250;  // still translucent: the kept-copy path
    }
    // The update keeps the texture object and its size, so a cache that looked at those alone
    // would go on showing the old pattern.
    ASSERT_TRUE(translucent->updateWithData(red.data(), 0, 0, 90, 70));
    const Frame kept = draw(scene, true);
    const Frame plain = draw(scene, false);
    EXPECT_TRUE(kept.rgba == plain.rgba) << "a kept copy outlived the texture's update";
    // Guards against two frames that agree but show the wrong picture. Red at 250 * 250 / 255 is
    // about 245 and the green clear shrinks to about 4, so isRed holds over the 250 * 180 = 45000
    // pixels, well above the 30000 asked for.
    EXPECT_GT(kept.find(rendertest::isRed).count, 200 * 150);

    // A copy not drawn for a while is dropped.
    renderer()->setShortcutsEnabled(true);
    draw(scene, true);
    // Exactly one entry: the copy made from the old pixels must not linger beside the new one.
    ASSERT_EQ(renderer()->getStretchCache().size(), 1u);
    // Each draw call runs two frames, the magenta one and the empty scene, so the copy stays
    // unused for 2 * (kMaxIdleFrames + 1) frames, past the limit.
    for (unsigned i = 0; i <= StretchCache::kMaxIdleFrames; ++i) draw([](SDLRenderer*) {}, true);
    EXPECT_EQ(renderer()->getStretchCache().size(), 0u);
    // The byte total has to fall with the entries, or the cache would count memory it no longer
    // holds.
    EXPECT_EQ(renderer()->getStretchCache().bytes(), 0u);
}

TEST_F(ShortcutTest, TexturesKnowWhetherTheyAreOpaque) {
    EXPECT_TRUE(opaque->isOpaque());
    EXPECT_FALSE(translucent->isOpaque());
    Texture2D* t = rendertest::solidTexture(8, 8, Color4B(1, 2, 3, 255));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isOpaque());
    // Each byte has the same value, alpha included: 100 throughout for the 4x4 picture, 255
    // throughout for the 8x8 one. A step that writes a 4x4 part from solid reads just its first 64
    // bytes.
    const std::vector<uint8_t> seeThrough(4 * 4 * 4, 100), solid(8 * 8 * 4, 255);
    struct Step {
        const char* what;
        const std::vector<uint8_t>* px;
        Texture2D::PixelFormat format;
        int x, y, w, h;
        bool vouched, opaqueAfter;
    };
    // The steps run in order on one texture, so each starts from the state the previous one left.
    // An opaque 4x4 part cannot restore opacity because the pixels around it may still be
    // translucent; a full 8x8 update replaces everything and can.
    const Step steps[] = {
        {"a translucent corner", &seeThrough, Texture2D::PixelFormat::RGBA8888, 0, 0, 4, 4, false, false},
        {"an opaque part does not make it opaque", &solid, Texture2D::PixelFormat::RGBA8888, 4, 4, 4, 4, false, false},
        {"a whole opaque picture does", &solid, Texture2D::PixelFormat::RGBA8888, 0, 0, 8, 8, false, true},
        {"a translucent native part", &seeThrough, Texture2D::PixelFormat::BGRA8888, 2, 2, 4, 4, false, false},
        {"a whole native picture, looked at", &solid, Texture2D::PixelFormat::BGRA8888, 0, 0, 8, 8, false, true},
        {"a whole native picture, vouched for", &solid, Texture2D::PixelFormat::BGRA8888, 0, 0, 8, 8, true, true},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(t->updateWithData(s.px->data(), s.format, s.x, s.y, s.w, s.h, s.vouched)) << s.what;
        EXPECT_EQ(t->isOpaque(), s.opaqueAfter) << s.what;
    }
    EXPECT_FALSE(t->updateWithData(solid.data(), Texture2D::PixelFormat::AUTO, 0, 0, 8, 8)) << "unknown order";
    t->release();
}

TEST_F(ShortcutTest, NativeRowsGoInWithoutConversion) {
    // B G R A rows show the same colours as the R G B A rows they came from.
    const std::vector<uint8_t> rgba = pattern(80, 60, 255);
    std::vector<uint8_t> bgra(rgba.size());
    // The conversion also reports whether each alpha was 255. The pattern was made with alpha 255,
    // so true is the expected result.
    ASSERT_TRUE(pixels::SwapRedBlue(rgba.data(), bgra.data(), 80 * 60));
    // Starts black, so any colour in the frame must come from the update that follows.
    Texture2D* native = rendertest::solidTexture(80, 60, Color4B(0, 0, 0, 255));
    ASSERT_TRUE(native->updateWithData(bgra.data(), Texture2D::PixelFormat::BGRA8888, 0, 0, 80, 60, true));
    // The fixture's opaque texture was made from the same 80x60 pattern, which makes the two
    // frames comparable.
    const Frame viaRgba = draw([&](SDLRenderer* r) { quad(r, opaque, Size(80, 60), place(10, 10)); }, true);
    const Frame viaBgra = draw([&](SDLRenderer* r) { quad(r, native, Size(80, 60), place(10, 10)); }, true);
    EXPECT_TRUE(viaRgba.rgba == viaBgra.rgba);
    // The picture spans y 10 to 69 with its top row at 69, so y = 66 is row 3 from the top, and x
    // = 15 is column 5. Red there is 5 * 7 + 3 = 38 and blue is 255 - 15 = 240, so a swap could
    // not go unnoticed. Comparing with the source bytes also catches an error that both frames
    // share.
    EXPECT_EQ(viaBgra.at(10 + 5, 10 + 59 - 3).r, rgba[(3 * 80 + 5) * 4]) << "red ended up elsewhere";
    native->release();
}

TEST(PixelRows, SwapRedBlueAndOpacityOverEveryLength) {
    // Lengths around the block size of the converter, in place and not.
    for (size_t count : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(33), size_t(1000)}) {
        for (bool inPlace : {false, true}) {
            // No translucent pixel, the first one or the last one. The last position checks the
            // remainder after whole blocks, as with pixel 16 of 17. For count 0 the third value is
            // -1 as well.
            for (int translucentAt : {-1, 0, int(count) - 1}) {
                std::vector<uint8_t> src(count * 4);
                // Neighbouring bytes differ by 13 modulo 256, so red and blue of a pixel are never
                // equal and a missing swap shows.
                for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 13 + 7);
                for (size_t i = 0; i < count; ++i) src[i * 4 + 3] = 255;
                // 254 is the nearest value to opaque, so a test that looks at the top bits of
                // alpha alone would miss it.
                if (translucentAt >= 0 && count > 0) src[size_t(translucentAt) * 4 + 3] = 254;
                // Copied before the conversion, because the in-place run overwrites src and the
                // checks below need the old bytes.
                const std::vector<uint8_t> original = src;
                std::vector<uint8_t> out(count * 4, 0);
                uint8_t* dst = inPlace ? src.data() : out.data();
                const bool opaqueSeen = pixels::SwapRedBlue(src.data(), dst, count);
                // An empty run counts as opaque, as no pixel contradicts it.
                const bool wantOpaque = translucentAt < 0 || count == 0;
                EXPECT_EQ(opaqueSeen, wantOpaque) << count << (inPlace ? " in place" : "");
                EXPECT_EQ(pixels::AllOpaque(original.data(), count), wantOpaque) << count;
                // Red and blue have changed places; green and alpha must come through untouched.
                for (size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(dst[i * 4], original[i * 4 + 2]) << count << " pixel " << i;
                    ASSERT_EQ(dst[i * 4 + 1], original[i * 4 + 1]);
                    ASSERT_EQ(dst[i * 4 + 2], original[i * 4]);
                    ASSERT_EQ(dst[i * 4 + 3], original[i * 4 + 3]);
                }
            }
        }
    }
}

}  // namespace
