// Layout files: trees built from files, widgets found by name at depth, refusals of missing and
// malformed files, and timelines played on the tree.
#include <string>
#include <vector>

#include "2d/ParticleSystem.h"
#include "2d/Scene.h"
#include "UiFixture.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"
#include "render/Sprite.h"
#include "ui/UI.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Checks the loader that turns a text layout file into a node tree and, through a separate call on
// the same file, a keyframe timeline. SetUp writes dialog.csb, a sample with nested widgets, a
// sprite and a timeline; tests needing something else write small files of their own. Tree tests
// look nodes up by name and compare their properties, while refusal tests expect null and an error
// text. Timeline tests join the two halves: the tree goes into the scene, the timeline runs as an
// action on its root, keys find their targets by node name, and frame() moves it on.
class LayoutLoaderTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        // Many expectations below come straight from this text, so a change here has to be
        // followed there. The button has no size while the text field has one, to show both sizing
        // rules. The timeline runs 20 frames at 10 a second, 2 s in all, and its keys cover a
        // blended position and opacity as well as visibility and picture, which switch at their
        // frame.
        writeText("dialog.csb", R"(layout 1
# a panel with nested widgets
node Layout {
  name "panel_dialog_root"
  size 600 400
  bgcolor 10 20 30 200
  clip true
  node Layout {
    name "panel_dialog_content"
    position 20 20
    size 560 300
    node ScrollView {
      name "scrollView_dialog"
      size 500 200
      inner 500 800
      node Text {
        name "text_dialog_content"
        text "Long \"quoted\" text"
        fontsize 22
        position 250 700
        halign center
      }
    }
    node Button {
      name "button_dialog_ok"
      tag 7
      position 300 40
      normal "red.png"
      pressed "green.png"
      title "OK"
      titlecolor 0 255 0
      titlesize 30
      z 3
      highlighted true
    }
  }
  node TextField {
    name "textfield_dialog_name"
    placeholder "nickname"
    maxlength 5
    size 350 26
    fit 12
  }
  node ImageView {
    name "image_dialog_head"
    image "blue.png"
    visible false
    opacity 128
    color 255 0 0
    anchor 0 0
    position 10 350
  }
  node PageView {
    name "pageView_dialog"
    size 200 100
    node Layout {
      name "page_a"
      size 200 100
    }
    node Layout {
      name "page_b"
      size 200 100
    }
  }
  node Sprite {
    name "sprite_dialog"
    image "red.png"
    rect 0 0 20 10
    flipx true
  }
}
timeline {
  fps 10
  frames 0 20
  key "button_dialog_ok" position 0 300 40
  key "button_dialog_ok" position 10 400 40
  key "image_dialog_head" visible 0 false
  key "image_dialog_head" visible 10 true
  key "image_dialog_head" picture 15 "green.png"
  key "panel_dialog_root" opacity 0 0
  key "panel_dialog_root" opacity 20 200
}
)");
    }
};

TEST_F(LayoutLoaderTest, BuildsTheTreeFromTheFile) {
    Node* root = CSLoader::createNode("dialog.csb");
    // The loader's error text is added to the failure message, since null alone doesn't say which
    // part of the file was refused.
    ASSERT_NE(root, nullptr) << CSLoader::getLastError();
    auto* panel = dynamic_cast<Layout*>(root);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getName(), "panel_dialog_root");
    EXPECT_EQ(panel->getContentSize(), Size(600, 400));
    EXPECT_TRUE(panel->isClippingEnabled());
    EXPECT_EQ(panel->getBackGroundColorOpacity(), 200);

    // Found by name at depth (inside the scroll view's inner container).
    auto* text = dynamic_cast<Text*>(Helper::seekWidgetByName(root, "text_dialog_content"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "Long \"quoted\" text");
    EXPECT_EQ(text->getFontSize(), 22);
    EXPECT_EQ(text->getTextHorizontalAlignment(), TextHAlignment::CENTER);
    auto* scroll = dynamic_cast<ScrollView*>(Helper::seekWidgetByName(root, "scrollView_dialog"));
    ASSERT_NE(scroll, nullptr);
    // The file nests the text directly in the scroll view; the loader puts it into the inner
    // container, just as addChild does, so it scrolls with the content. The inner size comes from
    // the "inner" property, not from the view's own 500x200.
    EXPECT_EQ(text->getParent(), scroll->getInnerContainer());
    EXPECT_EQ(scroll->getInnerContainerSize(), Size(500, 800));

    auto* ok = dynamic_cast<Button*>(Helper::seekWidgetByName(root, "button_dialog_ok"));
    ASSERT_NE(ok, nullptr);
    // Name and tag must lead to the same object, not to two widgets that look alike.
    EXPECT_EQ(Helper::seekWidgetByTag(root, 7), ok);
    EXPECT_EQ(ok->getTitleText(), "OK");
    EXPECT_EQ(ok->getTitleColor(), Color3B(0, 255, 0));
    EXPECT_EQ(ok->getLocalZOrder(), 3);
    EXPECT_TRUE(ok->isHighlighted());
    // "highlighted true" makes the button show its pressed picture, green.png, from the start,
    // although its normal one is red.png.
    EXPECT_EQ(ok->getShownImage(), "green.png");
    EXPECT_EQ(ok->getContentSize(), Size(40, 20)) << "adapts to its picture";

    auto* field = dynamic_cast<TextField*>(Helper::seekWidgetByName(root, "textfield_dialog_name"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getContentSize(), Size(350, 26)) << "a size in the file is kept";
    // Giving a size in the file also turns off adapting to the content, otherwise the text could
    // replace 350x26 later.
    EXPECT_FALSE(field->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(field->getMaxLength(), 5);
    EXPECT_EQ(field->getFitFloor(), 12);

    auto* head = dynamic_cast<ImageView*>(Helper::seekWidgetByName(root, "image_dialog_head"));
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(head->isVisible());
    EXPECT_EQ(head->getOpacity(), 128);
    EXPECT_EQ(head->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(head->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(head->getRenderFile(), "blue.png");

    auto* pages = dynamic_cast<PageView*>(Helper::seekWidgetByName(root, "pageView_dialog"));
    ASSERT_NE(pages, nullptr);
    // Layout nodes nested in a PageView become its pages, in file order, so page_b has index 1.
    EXPECT_EQ(pages->getPageCount(), 2u);
    EXPECT_EQ(pages->getItem(1)->getName(), "page_b");

    auto* sprite = dynamic_cast<Sprite*>(Helper::seekNodeByName(root, "sprite_dialog"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isFlippedX());
    // The size is that of the "rect" cut-out, 20x10.
    EXPECT_EQ(sprite->getContentSize(), Size(20, 10));
    // seekWidgetByName passes over nodes that aren't widgets, even when the name matches; a sprite
    // has to be looked up with seekNodeByName.
    EXPECT_EQ(Helper::seekWidgetByName(root, "sprite_dialog"), nullptr) << "a sprite is not a widget";
    EXPECT_EQ(Helper::seekWidgetByName(root, "no_such_widget"), nullptr);
}

// Both entry points answer a missing file with null. The error text is read after the second call,
// so it is the timeline loader's message that must contain "not found".
TEST_F(LayoutLoaderTest, MissingFileGivesNull) {
    EXPECT_EQ(CSLoader::createNode("no_such_file.csb"), nullptr);
    EXPECT_EQ(CSLoader::createTimeline("no_such_file.csb"), nullptr);
    EXPECT_NE(CSLoader::getLastError().find("not found"), std::string::npos);
}

TEST_F(LayoutLoaderTest, MalformedFilesGiveNull) {
    // A valid first line shared by the cases, so that what follows it is the reason for the
    // refusal. The first three cases go without it, because the header itself is what they test.
    const std::string head = "layout 1\n";
    // One fault per case. The cases with a bad or unclosed timeline have a correct node, yet
    // createNode must refuse them too: the whole file is checked, not just the tree. "1e30" is
    // finite but beyond the accepted range, and "fit" is a known property that ImageView doesn't
    // take.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no header", "node Node {\n}\n"},
        {"wrong version", "layout 2\nnode Node {\n}\n"},
        {"no root", head},
        {"two roots", head + "node Node {\n}\nnode Node {\n}\n"},
        {"unclosed node", head + "node Node {\n  name \"a\"\n"},
        {"unknown type", head + "node Gizmo {\n}\n"},
        {"unknown property", head + "node Node {\n  colour 1 2 3\n}\n"},
        {"property of another type", head + "node Node {\n  title \"x\"\n}\n"},
        {"too few values", head + "node Node {\n  position 1\n}\n"},
        {"not a number", head + "node Node {\n  position 1 x\n}\n"},
        {"not finite", head + "node Node {\n  position 1 inf\n}\n"},
        {"too large", head + "node Node {\n  position 1 1e30\n}\n"},
        {"opacity out of range", head + "node Node {\n  opacity 300\n}\n"},
        {"unterminated string", head + "node Node {\n  name \"abc\n}\n"},
        {"missing picture", head + "node ImageView {\n  image \"nothing.png\"\n}\n"},
        {"brace not alone", head + "node Node {\n} x\n"},
        {"bad keyframe", head + "node Node {\n}\ntimeline {\n  key \"a\" wobble 0 1\n}\n"},
        {"bad frame", head + "node Node {\n}\ntimeline {\n  key \"a\" opacity -1 1\n}\n"},
        {"unclosed timeline", head + "node Node {\n}\ntimeline {\n  fps 30\n"},
        {"particle without plist", head + "node Particle {\n}\n"},
        {"nested too deep", head + [] {
             // Seventy nodes with matching closing braces: the text is well-formed, which leaves
             // the depth as the one reason to refuse it.
             std::string s;
             for (int i = 0; i < 70; ++i) s += "node Node {\n";
             for (int i = 0; i < 70; ++i) s += "}\n";
             return s;
         }()},
        {"negative fit floor", head + "node Text {\n  fit -1\n}\n"},
        {"fit on a picture", head + "node ImageView {\n  fit 12\n}\n"},
        {"string too long", head + "node Node {\n  name \"" + std::string(20000, 'x') + "\"\n}\n"},
    };
    for (const Case& c : cases) {
        // The same file name is written again for each case, so the loader is always given the
        // current case's text.
        writeText("bad.csb", c.text);
        EXPECT_EQ(CSLoader::createNode("bad.csb"), nullptr) << c.what;
        EXPECT_FALSE(CSLoader::getLastError().empty()) << c.what;
    }
    // And the same file made well-formed loads.
    writeText("good.csb", head + "node Node {\n  name \"a\"\n}\n");
    // The counterpart to the "unclosed node" case: with the brace added, the text loads. That
    // shows the shared header is accepted and the refusals above come from their faults.
    EXPECT_NE(CSLoader::createNode("good.csb"), nullptr);
    // Null from createTimeline can also mean a correct file without a timeline section, so a
    // caller can't take it as proof of a damaged file.
    EXPECT_EQ(CSLoader::createTimeline("good.csb"), nullptr) << "no timeline section";
}

TEST_F(LayoutLoaderTest, EmbedsOtherFiles) {
    writeText("outer.csb", "layout 1\nnode Node {\n  node File {\n    file \"dialog.csb\"\n    name \"embedded\"\n"
                           "    position 5 6\n  }\n}\n");
    Node* root = CSLoader::createNode("outer.csb");
    ASSERT_NE(root, nullptr) << CSLoader::getLastError();
    // Name and position written on the File node win over those of the embedded root, which is
    // called "panel_dialog_root" in its own file. The embedded tree hangs directly under the outer
    // node.
    Node* embedded = root->getChildByName("embedded");
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->getPosition(), Vec2(5, 6));
    // Lookups by name go on into the embedded tree, so code using the widgets needn't know they
    // come from a second file.
    EXPECT_NE(Helper::seekWidgetByName(root, "button_dialog_ok"), nullptr);
    // The root of this file is the file itself. Loading has to end in null, not in a partly built
    // tree or endless recursion.
    writeText("loop.csb", "layout 1\nnode File {\n  file \"loop.csb\"\n}\n");
    EXPECT_EQ(CSLoader::createNode("loop.csb"), nullptr) << "a file that embeds itself ends at the depth limit";
}

TEST_F(LayoutLoaderTest, TimelinePlaysKeyframesAndCallsBackAtTheLastFrame) {
    Node* root = CSLoader::createNode("dialog.csb");
    ASSERT_NE(root, nullptr);
    m_scene->addChild(root);
    timeline::ActionTimeline* timeline = CSLoader::createTimeline("dialog.csb");
    ASSERT_NE(timeline, nullptr);
    // The duration is in frames, not seconds: 20 frames at 10 a second last 2 s.
    EXPECT_EQ(timeline->getDuration(), 20);
    auto* ok = Helper::seekWidgetByName(root, "button_dialog_ok");
    auto* head = dynamic_cast<ImageView*>(Helper::seekWidgetByName(root, "image_dialog_head"));
    int lastFrameCalls = 0;
    timeline->setLastFrameCallFunc([&] { ++lastFrameCalls; });
    root->runAction(timeline);
    // Going to a frame applies its keys at once. The root's opacity is 0 before the clock has
    // moved, although its node sets no opacity; that value can come just from the key at frame 0.
    timeline->gotoFrameAndPlay(0, false);
    EXPECT_EQ(ok->getPosition(), Vec2(300, 40));
    EXPECT_EQ(root->getOpacity(), 0);

    // Times add up from row to row: 0.5, 1.0, 1.6, 2.0 and 3.0 s, which are frames 5, 10, 16, 20
    // and then past the end. At frame 5 the x position is half way from 300 to 400, while
    // visibility has no half way and stays false until its key at 10. After its last key a
    // property keeps its value, as x does from frame 10 on.
    struct Step {
        float seconds;  // at 10 frames a second
        float x;
        bool headVisible;
        const char* picture;
        int calls;
    } steps[] = {
        {0.5f, 350, false, "blue.png", 0},  // frame 5: half way
        {0.5f, 400, true, "blue.png", 0},   // frame 10
        {0.6f, 400, true, "green.png", 0},  // frame 16: the picture changed at 15
        {0.4f, 400, true, "green.png", 1},  // frame 20: the end
        {1.0f, 400, true, "green.png", 1},  // stays stopped there
    };
    for (const Step& s : steps) {
        frame(s.seconds);
        EXPECT_NEAR(ok->getPositionX(), s.x, 0.01) << "after " << s.seconds;
        EXPECT_EQ(head->isVisible(), s.headVisible);
        EXPECT_EQ(head->getRenderFile(), s.picture);
        EXPECT_EQ(lastFrameCalls, s.calls);
    }
    EXPECT_FALSE(timeline->isPlaying());
    // The last opacity key, 200 at frame 20, must hold even though the final step ran a whole
    // second past the end.
    EXPECT_EQ(root->getOpacity(), 200);
    // Reaching the end stops playback but doesn't remove the action from the node, so the same
    // timeline can be sent to a frame again.
    EXPECT_EQ(root->getNumberOfRunningActions(), 1u) << "the timeline stays until stopped";
}

TEST_F(LayoutLoaderTest, LoopingRangeAndStoppingFromTheCallback) {
    Node* root = CSLoader::createNode("dialog.csb");
    ASSERT_NE(root, nullptr);
    m_scene->addChild(root);
    timeline::ActionTimeline* timeline = CSLoader::createTimeline("dialog.csb");
    auto* ok = Helper::seekWidgetByName(root, "button_dialog_ok");
    int calls = 0;
    timeline->setLastFrameCallFunc([&] { ++calls; });
    root->runAction(timeline);
    // Plays frames 0 to 10 in a loop, one second a round. The callback belongs to the end of this
    // range, not to the file's last frame, 20, which is never reached here.
    timeline->gotoFrameAndPlay(0, 10, true);
    frame(1.0f);  // frame 10: the end of the range
    EXPECT_EQ(calls, 1);
    // Landing exactly on frame 10 does not wrap yet; the next half second starts over and gives
    // frame 5, where x is 350 again. Another half second reaches frame 10 and the second call.
    frame(0.5f);  // wrapped: frame 5
    EXPECT_NEAR(ok->getPositionX(), 350, 0.01);
    EXPECT_TRUE(timeline->isPlaying());
    frame(0.5f);
    EXPECT_EQ(calls, 2);

    // The callback may stop every action of the node, the timeline included.
    timeline->setLastFrameCallFunc([&] {
        ++calls;
        // Stops the timeline from inside its own callback, so its update has to survive losing its
        // place on the node. The test doesn't touch the timeline pointer after this, as the node
        // may have held the last reference.
        root->stopAllActions();
    });
    // One full round from frame 10 back to frame 10, so the new callback runs once. The second
    // that follows must add nothing, because no action is left to run.
    frame(1.0f);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(root->getNumberOfRunningActions(), 0u);
    frame(1.0f);
    EXPECT_EQ(calls, 3);
}

TEST_F(LayoutLoaderTest, ParticleNodeFromThePlist) {
    writeText("spark.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>maxParticles</key><integer>50</integer>
  <key>particleLifespan</key><real>2</real>
  <key>emitterType</key><real>0</real>
  <key>speed</key><real>100</real>
  <key>angle</key><real>90</real>
  <key>gravityy</key><real>0</real>
  <key>startParticleSize</key><real>8</real>
  <key>finishParticleSize</key><real>2</real>
  <key>textureFileName</key><string>green.png</string>
</dict></plist>)");
    writeText("particles.csb", "layout 1\nnode Particle {\n  name \"spark\"\n  plist \"spark.plist\"\n"
                               "  position 640 100\n  positiontype grouped\n}\n");
    // A cast of null stays null, so a failed load and a node of the wrong type both end at the
    // assertion below.
    auto* particles = dynamic_cast<ParticleSystem*>(CSLoader::createNode("particles.csb"));
    ASSERT_NE(particles, nullptr) << CSLoader::getLastError();
    EXPECT_EQ(particles->getConfig().maxParticles, 50);
    // Two sources meet in one node: the particle limit of 50 and the texture come from the plist,
    // the position type from the layout file.
    EXPECT_EQ(particles->getPositionType(), ParticleSystem::PositionType::GROUPED);
    // Looks for the file name within the stored value, which leaves room for a directory in front
    // of it.
    EXPECT_NE(particles->getConfig().textureFile.find("green.png"), std::string::npos);
    // Here the property is present but its file is not, unlike the "particle without plist" case;
    // an emitter without settings is refused, not created empty.
    writeText("broken.csb", "layout 1\nnode Particle {\n  plist \"missing.plist\"\n}\n");
    EXPECT_EQ(CSLoader::createNode("broken.csb"), nullptr);
}

}  // namespace
