/*
 * Checks labels by the size they measure, the texture they hold, the bright pixels they leave in a
 * frame and the number of times they have rendered. Tests that look at pixels hang the label under
 * the fixture's root, draw the scene and search the frame that is read back; the others only ask
 * the label. The font cache is shared by the whole process, so its open fonts are compared with a
 * count taken inside the same test. One test does without the fixture because it needs a time when
 * no view exists. The last two cover fitting, where text shrinks down to a floor size and is then
 * cut to whole characters with an ellipsis.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "2d/Node.h"
#include "RenderFixture.h"
#include "app/FileUtils.h"
#include "base/Ref.h"
#include "render/FontCache.h"
#include "render/GLView.h"
#include "render/Renderer.h"
#include "render/Label.h"
#include "render/Texture2D.h"

using namespace engine;
using rendertest::Frame;

namespace {

// Gives each test an empty root node on top of the base fixture's view. The root lives strictly
// inside the base's setup and teardown.
class LabelTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        m_root = Node::create();
        // create() leaves the node to the autorelease pool, so this reference is what keeps it
        // until TearDown.
        m_root->retain();
    }
    void TearDown() override {
        // The root goes before the base takes its view down, so what hangs under it can be let go
        // while the renderer is still there.
        m_root->release();
        RenderTest::TearDown();
    }
    // Bounds of the lit (text) pixels of the last frame.
    Frame::Region ink() { return readFrame().find([](const Color4B& c) { return c.r + c.g + c.b > 200; }); }
    Node* m_root = nullptr;
};

TEST_F(LabelTest, UnchangedStringRendersNothingNew) {
    Label* label = Label::createWithSystemFont("Score 10", "Arial", 24);
    ASSERT_NE(label, nullptr);
    // A view exists already, so creating the label counts as its first render.
    EXPECT_EQ(label->getRenderCount(), 1u);
    Texture2D* texture = label->getTexture();
    ASSERT_NE(texture, nullptr);
    label->setString("Score 10");
    // Setting an equal string must keep the count and the very same texture object.
    EXPECT_EQ(label->getRenderCount(), 1u);
    EXPECT_EQ(label->getTexture(), texture);
    // Colour is applied when drawing: no render.
    label->setTextColor(Color4B(255, 0, 0, 255));
    EXPECT_EQ(label->getRenderCount(), 1u);
    m_root->addChild(label);
    drawScene(m_root);
    drawScene(m_root);
    EXPECT_EQ(label->getRenderCount(), 1u);
    label->setString("Score 11");
    EXPECT_EQ(label->getRenderCount(), 2u);
    EXPECT_EQ(label->getString(), "Score 11");
    EXPECT_EQ(label->getStringLength(), 8u);
    label->setString("\xe6\x96\x97\xe5\xa3\xab 7");  // two CJK characters, a space and a digit
    // Length counts characters, not bytes: two of three bytes each plus two of one byte are 8
    // bytes but 4 characters.
    EXPECT_EQ(label->getStringLength(), 4u);
}

TEST_F(LabelTest, DrawsItsTextInItsColourAroundItsPosition) {
    Label* label = Label::createWithSystemFont("HELLO", "DejaVuSans", 40);
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->setPosition(640, 360);
    m_root->addChild(label);
    drawScene(m_root);
    Frame f = readFrame();
    // The threshold is lower than the one in ink(), because pure red adds up to 255 at most and
    // the soft edges of the glyphs are darker still.
    const auto lit = f.find([](const Color4B& c) { return c.r + c.g + c.b > 100; });
    ASSERT_GT(lit.count, 200);
    EXPECT_EQ(f.find([](const Color4B& c) { return c.g > 60 || c.b > 60; }).count, 0) << "only red ink";
    // Centred on its position (anchor 0.5, 0.5): the ink lies inside the content rectangle.
    const Size size = label->getContentSize();
    EXPECT_GE(lit.minX, int(640 - size.width / 2) - 1);
    EXPECT_LE(lit.maxX, int(640 + size.width / 2) + 1);
    EXPECT_GE(lit.minY, int(360 - size.height / 2) - 1);
    EXPECT_LE(lit.maxY, int(360 + size.height / 2) + 1);
    // Glyphs carry uneven blank space at their sides, so the middle of the ink may be a few pixels
    // off the middle of the label.
    EXPECT_NEAR((lit.minX + lit.maxX) / 2.0, 640, 4);
}

TEST_F(LabelTest, LinesBreakAtNewlinesAndWrapToTheWidth) {
    Label* one = Label::createWithSystemFont("word", "DejaVuSans", 20);
    Label* two = Label::createWithSystemFont("word\nword", "DejaVuSans", 20);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    const float lineHeight = one->getContentSize().height;
    EXPECT_GT(lineHeight, 10);
    EXPECT_NEAR(two->getContentSize().height, 2 * lineHeight, 2);
    // The second line holds the same word, so it adds height but no width.
    EXPECT_NEAR(two->getContentSize().width, one->getContentSize().width, 1);

    const std::string sentence = "the quick brown fox jumps over the lazy dog again and again";
    Label* unwrapped = Label::createWithSystemFont(sentence, "DejaVuSans", 20);
    Label* wrapped = Label::createWithSystemFont(sentence, "DejaVuSans", 20, Size(200, 0));
    EXPECT_NEAR(unwrapped->getContentSize().height, lineHeight, 1) << "no width: one line";
    EXPECT_GT(unwrapped->getContentSize().width, 400);
    // With a width set, the content size reports that width exactly, while the text size reports
    // what the lines really take. The height of 0 leaves the label free to grow.
    EXPECT_EQ(wrapped->getContentSize().width, 200);
    EXPECT_LE(wrapped->getTextSize().width, 200);
    // The sentence is more than 400 wide on one line, so lines of at most 200 need at least three.
    EXPECT_GE(wrapped->getContentSize().height, 3 * lineHeight - 2);
}

TEST_F(LabelTest, AlignmentPlacesTheTextInItsArea) {
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        int expectX;  // 0 left, 1 centre, 2 right
        int expectY;  // 0 bottom, 1 centre, 2 top
    };
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0, 2},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 1, 1},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 2, 0},
    };
    for (const Case& c : cases) {
        Label* label = Label::createWithSystemFont("Hi", "DejaVuSans", 30, Size(400, 200), c.h, c.v);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getContentSize(), Size(400, 200));
        // With its anchor at the lower left corner the label covers x 100 to 499 and y 100 to 299,
        // which makes the ink easy to place.
        label->setAnchorPoint(Vec2(0, 0));
        label->setPosition(100, 100);
        m_root->addChild(label);
        drawScene(m_root);
        const auto r = ink();
        ASSERT_GT(r.count, 0);
        const float cx = (r.minX + r.maxX) / 2.0f - 100, cy = (r.minY + r.maxY) / 2.0f - 100;
        // The area is split into thirds, at 133.3 and 266.7 across and at 66.7 and 133.3 up. Ink
        // centred near x 200 falls into column 1.
        const int column = cx < 400 / 3.0f ? 0 : cx < 800 / 3.0f ? 1 : 2;
        const int row = cy < 200 / 3.0f ? 0 : cy < 400 / 3.0f ? 1 : 2;
        EXPECT_EQ(column, c.expectX) << "h " << int(c.h);
        EXPECT_EQ(row, c.expectY) << "v " << int(c.v);
        EXPECT_GE(r.minX, 100);
        EXPECT_LE(r.maxX, 499);
        // The label is removed so that the next case finds only its own ink.
        m_root->removeAllChildren();
    }
}

TEST_F(LabelTest, TextTallerThanItsAreaIsCut) {
    Label* label = Label::createWithSystemFont("one\ntwo\nthree\nfour\nfive", "DejaVuSans", 20, Size(300, 30));
    label->setAnchorPoint(Vec2(0, 0));
    label->setPosition(100, 100);
    m_root->addChild(label);
    drawScene(m_root);
    const auto r = ink();
    ASSERT_GT(r.count, 0);
    EXPECT_GE(r.minY, 100);
    // An area 30 high at y 100 ends with pixel row 129, and the five lines need far more than
    // that.
    EXPECT_LE(r.maxY, 129);
}

TEST_F(LabelTest, HugeTextsAreCutToABoundedPicture) {
    const float lineHeight = Label::createWithSystemFont("W", "DejaVuSans", 40)->getContentSize().height;
    // One line far wider than any picture: cut at the last character that fits.
    Label* wide = Label::createWithSystemFont(std::string(5000, 'W'), "DejaVuSans", 40);
    ASSERT_NE(wide, nullptr);
    // The two bounds together show that the cut comes at the last moment: the picture may not pass
    // 8192, yet little of that width may be wasted.
    EXPECT_GT(wide->getTextSize().width, 8000);
    EXPECT_LE(wide->getTextSize().width, 8192);
    EXPECT_NEAR(wide->getTextSize().height, lineHeight, 1);
    EXPECT_NE(wide->getTexture(), nullptr);
    // Thousands of lines: those past the height limit are dropped.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "line\n";
    Label* tall = Label::createWithSystemFont(many, "DejaVuSans", 40);
    EXPECT_LE(tall->getTextSize().height, 8192);
    // Only whole lines are dropped, so the height may miss the limit by a line or so but not by
    // more than two.
    EXPECT_GT(tall->getTextSize().height, 8192 - 2 * lineHeight);
    // Wrapped to a width: the height stays bounded too, for words and for one endless word.
    std::string words;
    for (int i = 0; i < 3000; ++i) words += "word ";
    // The second text has no space to break at, so it must be broken inside the word to stay
    // within 300.
    for (const std::string& text : {words, std::string(10000, 'a')}) {
        Label* wrapped = Label::createWithSystemFont(text, "DejaVuSans", 40, Size(300, 0));
        EXPECT_LE(wrapped->getTextSize().height, 8192);
        EXPECT_GT(wrapped->getTextSize().height, 10 * lineHeight);
        EXPECT_LE(wrapped->getTextSize().width, 300);
    }
}

TEST_F(LabelTest, EmptyStringHasNoTextureAndNoSize) {
    Label* label = Label::createWithSystemFont("", "DejaVuSans", 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    m_root->addChild(label);
    // Drawing has to cope with a label that has no texture and leave the frame black.
    drawScene(m_root);
    EXPECT_EQ(ink().count, 0);
    // The same label must come to life with a later string, without being created anew.
    label->setString("x");
    EXPECT_NE(label->getTexture(), nullptr);
    EXPECT_GT(label->getContentSize().width, 0);
}

TEST_F(LabelTest, OutlineSurroundsTheGlyphs) {
    Label* plain = Label::createWithSystemFont("O", "DejaVuSans", 40);
    Label* outlined = Label::createWithSystemFont("O", "DejaVuSans", 40);
    outlined->enableOutline(Color4B(0, 0, 255, 255), 3);
    // Creation was the first render and the outline causes the second.
    EXPECT_EQ(outlined->getRenderCount(), 2u);
    // An outline of 3 is added on the left and on the right, which makes 6.
    EXPECT_NEAR(outlined->getTextSize().width, plain->getTextSize().width + 6, 1);
    outlined->setTextColor(Color4B(255, 0, 0, 255));  // baked in: renders again
    EXPECT_EQ(outlined->getRenderCount(), 3u);
    outlined->setPosition(640, 360);
    m_root->addChild(outlined);
    drawScene(m_root);
    Frame f = readFrame();
    // The limits on the other channel leave out the blended pixels between outline and fill, so
    // each count holds nearly pure colour.
    EXPECT_GT(f.find([](const Color4B& c) { return c.b > 200 && c.r < 50; }).count, 50) << "outline";
    EXPECT_GT(f.find([](const Color4B& c) { return c.r > 200 && c.b < 50; }).count, 50) << "fill";
}

TEST_F(LabelTest, FontsAreFoundAndSharedByFileAndSize) {
    FontCache* fonts = FontCache::getInstance();
    const std::string dejavu = fonts->resolveFontFile("DejaVuSans");
    ASSERT_FALSE(dejavu.empty()) << "fonts-dejavu-core is needed";
    // The name is 14 characters long; only the end of the path is compared, since the folder
    // depends on the system.
    EXPECT_EQ(dejavu.substr(dejavu.size() - 14), "DejaVuSans.ttf");
    EXPECT_EQ(fonts->resolveFontFile("No Such Family"), dejavu) << "unknown families fall back";

    Label::createWithSystemFont("a", "DejaVuSans", 17);
    // Earlier tests may have left fonts open, so later counts are measured against this one.
    const size_t open = fonts->getOpenFontCount();
    Label::createWithSystemFont("b", "DejaVuSans", 17);
    // Sharing goes by the file that was found, not by the name that was asked for.
    Label::createWithSystemFont("c", "Unknown", 17);  // same file through the fallback
    EXPECT_EQ(fonts->getOpenFontCount(), open);
    Label::createWithSystemFont("d", "DejaVuSans", 18);
    // This needs a size that nothing earlier in the process has opened, or the count would not
    // rise.
    EXPECT_EQ(fonts->getOpenFontCount(), open + 1);

    // A settable folder comes first: a face copied there under a new name is found by that name.
    const std::string dir = rendertest::tempPath("render_fonts");
    ASSERT_TRUE(FileUtils::getInstance()->createDirectory(dir));
    {
        // The inner block closes both streams, so the copy is completely written before the font
        // is looked up.
        std::ifstream in(dejavu, std::ios::binary);
        std::ofstream out(dir + "/HouseFace.ttf", std::ios::binary);
        out << in.rdbuf();
    }
    EXPECT_EQ(fonts->resolveFontFile("HouseFace"), dejavu) << "not yet in a font folder";
    fonts->setFontFolder(dir);
    // The same name fell back a moment ago; that earlier answer must not stick once the folder is
    // set.
    EXPECT_EQ(fonts->resolveFontFile("HouseFace"), dir + "/HouseFace.ttf");
    EXPECT_NE(Label::createWithTTF("x", "HouseFace.ttf", 12), nullptr);
    // Naming a file that does not exist gives null, whereas an unknown family gets the fallback
    // font.
    EXPECT_EQ(Label::createWithTTF("x", "fonts/missing.ttf", 12), nullptr);
    std::filesystem::remove_all(dir);
}

// This is a plain test because the fixture would bring a view with it. Measuring must work from
// the font alone.
TEST(LabelWithoutView, MeasuresAtOnceAndMakesItsTextureOnceAViewExists) {
    ASSERT_EQ(GLView::getCurrent(), nullptr);
    Label* label = Label::createWithSystemFont("early", "DejaVuSans", 20);
    ASSERT_NE(label, nullptr);
    // The test holds its own reference, since the label is used until well after the view is
    // created and belongs to no parent.
    label->retain();
    EXPECT_GT(label->getContentSize().width, 10);
    EXPECT_EQ(label->getTexture(), nullptr);
    GLView* view = GLView::createHeadless(1280, 720);
    ASSERT_NE(view, nullptr);
    label->setPosition(640, 360);
    view->getRenderer()->beginFrame(Color4B(0, 0, 0, 255));
    // The label is visited directly, without a scene; this first visit with a view is where its
    // texture gets made.
    label->visit(view->getRenderer(), AffineTransform::IDENTITY, 0);
    view->getRenderer()->endFrame();
    EXPECT_NE(label->getTexture(), nullptr);
    // The first render only measured the text; the second made the texture.
    EXPECT_EQ(label->getRenderCount(), 2u);
    Frame f;
    ASSERT_TRUE(view->getRenderer()->readPixels(f.rgba, f.width, f.height));
    EXPECT_GT(f.find([](const Color4B& c) { return c.r > 100; }).count, 20);
    label->release();
    view->end();
    AutoreleasePool::getInstance()->clear();
}

}  // namespace

namespace {

// True when every byte sequence of `s` is a whole UTF-8 code point.
bool wholeUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The first byte tells the length: 0xe6 shifted right by 4 is 14 and means 3 bytes. A
        // continuation byte such as 0xa0 matches no pattern and gives 0, so text that begins in
        // the middle of a character fails.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence that runs past the end is what a cut inside a character leaves behind.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

// One character of three bytes; code that strips it has to take off its size in bytes.
const std::string kEllipsis = "\xe2\x80\xa6";

bool endsWith(const std::string& s, const std::string& tail) {
    // The length is compared first, because the unsigned subtraction would wrap round for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST_F(LabelTest, FittedTextShrinksToItsFloorThenEndsWithAnEllipsis) {
    const std::string cjk = "\xe6\x96\x97\xe5\xa3\xab";  // two CJK characters
    std::string longCjk;
    // Forty characters in 120 bytes, so a cut made by bytes could easily land inside one of them.
    for (int i = 0; i < 20; ++i) longCjk += cjk;
    struct Case {
        const char* what;
        std::string text;
        Size box;
        bool shrinks;  // drawn smaller than the set size
        bool cut;      // ends with an ellipsis
    };
    const Case cases[] = {
        {"short: as set", "Ann", Size(100, 24), false, false},
        {"a little too wide: smaller, whole", "Bartholomew1", Size(120, 24), true, false},
        {"far too wide: floor, cut", "Bartholomew_the_very_long_nickname_2027", Size(100, 24), true, true},
        {"wide characters cut on a character boundary", longCjk, Size(100, 24), true, true},
        {"a line break is a space, never a second line", "Ann\nBo", Size(100, 24), false, false},
        {"too tall a box: smaller", "Ann", Size(100, 14), true, false},
    };
    for (const Case& c : cases) {
        Label* label = Label::createWithSystemFont(c.text, "DejaVuSans", 20, c.box);
        ASSERT_NE(label, nullptr) << c.what;
        // A floor above zero turns fitting on: the font may go from the set 20 down to 12, and
        // only then may text be dropped.
        label->setFitFloor(12);
        EXPECT_EQ(label->getString(), c.text) << c.what << ": the string itself stays whole";
        const std::string& shown = label->getShownString();
        EXPECT_TRUE(wholeUtf8(shown)) << c.what;
        EXPECT_EQ(shown.find('\n'), std::string::npos) << c.what;
        EXPECT_LE(label->getTextSize().width, c.box.width) << c.what;
        EXPECT_GE(label->getShownFontSize(), 12) << c.what;
        if (c.shrinks) EXPECT_LT(label->getShownFontSize(), 20) << c.what;
        else EXPECT_EQ(label->getShownFontSize(), 20) << c.what;
        // A shortened text must show its ellipsis, and a whole one must not gain any.
        EXPECT_EQ(endsWith(shown, kEllipsis), c.cut) << c.what << ": " << shown;
        if (c.cut) {
            EXPECT_EQ(label->getShownFontSize(), 12) << c.what << ": cut only at the floor";
            // What remains without the ellipsis must be a true beginning of the set string, which
            // the comparison below checks byte by byte.
            const std::string kept = shown.substr(0, shown.size() - kEllipsis.size());
            EXPECT_FALSE(kept.empty()) << c.what;
            EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << c.what << ": the start of the text";
            // As much as fits: one more character would not.
            Label* more = Label::createWithSystemFont(c.text.substr(0, kept.size() + 4) + kEllipsis, "DejaVuSans", 12);
            // The longer text is measured at the floor size without a box. For a box 100 wide it
            // must exceed 88, so a cut that came much too early is caught.
            EXPECT_GT(more->getTextSize().width, c.box.width - 12) << c.what;
        }
        // One line high at most.
        Label* line = Label::createWithSystemFont("Ag", "DejaVuSans", 20);
        // The limit is one line at the full size of 20, so it holds for shrunken text as well and
        // rules out a second line.
        EXPECT_LE(label->getTextSize().height, line->getTextSize().height) << c.what;
    }
}

TEST_F(LabelTest, FittingFollowsTheAreaAndCanBeTurnedOff) {
    const std::string name = "Bartholomew_the_very_long_nickname_2027";
    Label* label = Label::createWithSystemFont(name, "DejaVuSans", 20, Size(100, 24));
    ASSERT_NE(label, nullptr);
    label->setFitFloor(12);
    EXPECT_TRUE(endsWith(label->getShownString(), kEllipsis));
    // A wider area shows it whole again.
    label->setDimensions(2000, 24);
    // Fitting starts again from the whole string and the set size of 20, not from what was shown
    // last; otherwise the cut part would be lost.
    EXPECT_EQ(label->getShownString(), name);
    EXPECT_EQ(label->getShownFontSize(), 20);
    label->setDimensions(100, 24);
    label->setString("Ann");
    // A new string is fitted on its own merits: a short one shows no trace of the earlier cut.
    EXPECT_EQ(label->getShownString(), "Ann");
    // Off: the old wrapping at the width.
    label->setString(name + " " + name);
    label->setFitFloor(0);
    // With a floor of 0 the set size is back and nothing is shortened, although the text is now
    // twice as long as the one that needed cutting.
    EXPECT_EQ(label->getShownFontSize(), 20);
    EXPECT_FALSE(endsWith(label->getShownString(), kEllipsis));
}
