// Frames are drawn only after a change: every kind of change that can alter the picture draws the
// next frame, a frame without one draws nothing, and the last picture stays readable meanwhile.
#include <functional>
#include <string>
#include <vector>

#include "2d/ActionInterval.h"
#include "2d/ParticleSystem.h"
#include "2d/Scene.h"
#include "2d/Transition.h"
#include "UiFixture.h"
#include "base/Director.h"
#include "render/DrawNode.h"
#include "render/GLView.h"
#include "render/Label.h"
#include "render/LayerColor.h"
#include "render/SDLRenderer.h"
#include "render/Scale9Sprite.h"
#include "render/Sprite.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "ui/PageView.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

using namespace engine;

namespace {

// One node of every kind, each somewhere on the screen.
struct Tree {
    // The nodes are plain pointers that the scene keeps alive through the group, so they are valid
    // only until the next TearDown() or restart(). The texture is different: the fixture holds its
    // own reference to it.
    LayerColor* layer = nullptr;
    Sprite* sprite = nullptr;
    Label* label = nullptr;
    Scale9Sprite* slice = nullptr;
    DrawNode* shapes = nullptr;
    ui::Layout* panel = nullptr;
    ui::Button* button = nullptr;
    ui::ScrollView* scroll = nullptr;
    ui::PageView* pages = nullptr;
    ui::TextField* field = nullptr;
    // Parent of all the nodes above, so that a change of its opacity or colour can be checked for
    // reaching them.
    Node* group = nullptr;
    Texture2D* texture = nullptr;  // the sprite's own, updated in place
};

// TearDown() puts this back after the cases that set another clear colour.
const Color4B kDefaultClear(0, 0, 0, 255);

class RedrawTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        if (HasFatalFailure()) return;
        director = Director::getInstance();
        t.group = Node::create();
        m_scene->addChild(t.group);
        t.layer = LayerColor::create(Color4B(0, 0, 255, 255), 100, 100);
        t.layer->setPosition(10, 10);
        t.group->addChild(t.layer);
        std::vector<unsigned char> white(32 * 32 * 4, 255);
        t.texture = new Texture2D();
        ASSERT_TRUE(t.texture->initWithData(white.data(), 32, 32));
        t.sprite = Sprite::createWithTexture(t.texture);
        t.sprite->setPosition(200, 100);
        t.group->addChild(t.sprite);
        t.label = Label::createWithSystemFont("score 1", "DejaVuSans", 20);
        t.label->setPosition(400, 100);
        t.group->addChild(t.label);
        t.slice = Scale9Sprite::create(resource("red.png"));
        ASSERT_NE(t.slice, nullptr);
        t.slice->setPreferredSize(Size(120, 60));
        t.slice->setPosition(600, 100);
        t.group->addChild(t.slice);
        t.shapes = DrawNode::create();
        t.shapes->drawSolidRect(Vec2(0, 0), Vec2(20, 20), Color4F(1, 1, 0, 1));
        t.shapes->setPosition(800, 100);
        t.group->addChild(t.shapes);
        t.panel = ui::Layout::create();
        t.panel->setContentSize(Size(100, 100));
        t.panel->setBackGroundColor(Color3B(0, 120, 0));
        t.panel->setPosition(Vec2(900, 10));
        t.group->addChild(t.panel);
        t.button = ui::Button::create(resource("green.png"), resource("blue.png"));
        ASSERT_NE(t.button, nullptr);
        t.button->setTitleText("Go");
        t.button->setPosition(Vec2(100, 300));
        t.group->addChild(t.button);
        t.scroll = ui::ScrollView::create();
        t.scroll->setContentSize(Size(200, 100));
        t.scroll->setInnerContainerSize(Size(200, 400));
        t.scroll->addChild(LayerColor::create(Color4B(255, 255, 0, 255), 200, 50));
        t.scroll->setPosition(Vec2(300, 300));
        t.group->addChild(t.scroll);
        t.pages = ui::PageView::create();
        t.pages->setContentSize(Size(200, 100));
        for (int i = 0; i < 3; ++i) {
            ui::Layout* page = ui::Layout::create();
            page->setContentSize(Size(200, 100));
            page->setBackGroundColor(Color3B(uint8_t(80 * i), 0, 90));
            t.pages->addPage(page);
        }
        t.pages->setPosition(Vec2(600, 300));
        t.group->addChild(t.pages);
        t.field = ui::TextField::create("name", "DejaVuSans", 20);
        t.field->setPosition(Vec2(900, 300));
        t.group->addChild(t.field);
        ASSERT_TRUE(settle());
    }
    void TearDown() override {
        director->setSkipUnchangedFrames(true);
        director->setFramePresentedHook(nullptr);
        director->setClearColor(kDefaultClear);  // the director outlives the test
        if (t.texture) t.texture->release();
        t = Tree();
        UiFixture::TearDown();
    }
    // A fresh director, view and tree, so that one case cannot ride on another's redraw.
    void restart() {
        TearDown();
        SetUp();
    }

    SDLRenderer* renderer() const { return static_cast<SDLRenderer*>(m_view->getRenderer()); }
    // Steps frames until one draws nothing (a bounded wait for a state, not a time).
    bool settle() {
        // One undrawn frame counts as rest. At 1/60 s a frame the limit is about 3.3 s, longer
        // than the motions started in these tests; reaching it returns false, and the caller
        // reports that.
        for (int i = 0; i < 200; ++i) {
            const unsigned long before = director->getDrawnFrames();
            frame();
            if (director->getDrawnFrames() == before) return true;
        }
        return false;
    }
    // Runs one frame; true when it was drawn (the director and the renderer agree).
    bool drawsNextFrame() {
        const unsigned long drawn = director->getDrawnFrames();
        const unsigned rendered = renderer()->getFrameCount();
        frame();
        const bool byDirector = director->getDrawnFrames() == drawn + 1;
        // Both counters must tell the same story: either each went up by one or the frame counts
        // as skipped. A mismatch is recorded without ending the test, and the director's answer is
        // returned.
        EXPECT_EQ(renderer()->getFrameCount() == rendered + 1, byDirector) << "the renderer disagrees";
        return byDirector;
    }

public:  // the cases' tables reach the tree through the fixture
    // A lambda in a test body belongs to a class derived from this one, and C++ does not let it
    // reach protected members through a RedrawTest reference.
    Director* director = nullptr;
    Tree t;
};

// The tree is passed in at the call instead of being captured, because a table is built once while
// restart() replaces the nodes between its rows.
struct Change {
    const char* what;
    std::function<void(Tree&)> apply;
};

TEST_F(RedrawTest, AnIdleSceneDrawsNothingAndKeepsItsLastPicture) {
    const Color4B blue = pixel(50, 50);
    EXPECT_EQ(blue, Color4B(0, 0, 255, 255));
    // Two counters are at work here: total frames go up with each step, drawn frames only when
    // something was rendered.
    const unsigned long steps = director->getTotalFrames();
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(drawsNextFrame()) << "idle frame " << i;
    EXPECT_EQ(director->getTotalFrames(), steps + 10) << "skipped frames still step the frame clock";
    // The skipped frames left the last picture in place for screenshots and reads.
    EXPECT_EQ(pixel(50, 50), blue);
}

TEST_F(RedrawTest, EveryChangeThatAltersThePictureDrawsTheNextFrame) {
    const Change changes[] = {
        {"position", [](Tree& t) { t.layer->setPosition(20, 10); }},
        {"position x", [](Tree& t) { t.layer->setPositionX(11); }},
        {"anchor", [](Tree& t) { t.sprite->setAnchorPoint(Vec2(0, 0)); }},
        {"content size", [](Tree& t) { t.layer->setContentSize(Size(90, 90)); }},
        {"scale", [](Tree& t) { t.sprite->setScale(2); }},
        {"scale x", [](Tree& t) { t.sprite->setScaleX(0.5f); }},
        {"scale y", [](Tree& t) { t.sprite->setScaleY(0.5f); }},
        {"rotation", [](Tree& t) { t.sprite->setRotation(30); }},
        {"visibility", [](Tree& t) { t.shapes->setVisible(false); }},
        {"opacity", [](Tree& t) { t.layer->setOpacity(100); }},
        {"parent's opacity", [](Tree& t) { t.group->setOpacity(128); }},
        {"colour", [](Tree& t) { t.sprite->setColor(Color3B(255, 0, 0)); }},
        {"parent's colour", [](Tree& t) { t.group->setColor(Color3B(0, 255, 0)); }},
        {"cascade off", [](Tree& t) {
             // Switching the cascade off shows only if the group's opacity is already below full,
             // so it is lowered first.
             t.group->setOpacity(100);
             // This step of zero length draws the preparation, so that the frame checked
             // afterwards is owed to the cascade switch alone. The rows for vertical alignment and
             // password mode do the same.
             Director::getInstance()->mainLoop(0);
             t.group->setCascadeOpacityEnabled(false);
         }},
        {"z-order", [](Tree& t) { t.layer->setLocalZOrder(5); }},
        {"reorder", [](Tree& t) { t.group->reorderChild(t.sprite, -1); }},
        {"child added", [](Tree& t) { t.group->addChild(LayerColor::create(Color4B(9, 9, 9, 255), 5, 5)); }},
        {"child removed", [](Tree& t) { t.group->removeChild(t.shapes); }},
        {"all children removed", [](Tree& t) { t.scroll->getInnerContainer()->removeAllChildren(); }},
        {"sprite texture", [](Tree& t) { t.sprite->setTexture(TextureCache::getInstance()->addImage("blue.png")); }},
        {"sprite rectangle", [](Tree& t) { t.sprite->setTextureRect(Rect(0, 0, 16, 16)); }},
        {"sprite rectangle, same size", [](Tree& t) { t.sprite->setTextureRect(Rect(16, 16, 16, 16)); }},
        {"sprite flip", [](Tree& t) { t.sprite->setFlippedX(true); }},
        {"texture upload", [](Tree& t) {
             std::vector<unsigned char> red(16 * 4, 0);
             // Of the four bytes of each pixel the first and last become 255 and the middle two
             // stay 0, which gives opaque red for the 4 by 4 patch.
             for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
             t.texture->updateWithData(red.data(), 0, 0, 4, 4);
         }},
        {"texture sampling", [](Tree& t) { t.texture->setAliasTexParameters(); }},
        {"label text", [](Tree& t) { t.label->setString("score 2"); }},
        {"label font", [](Tree& t) { t.label->setSystemFontName("DejaVuSansMono"); }},
        {"label font size", [](Tree& t) { t.label->setSystemFontSize(30); }},
        {"label colour", [](Tree& t) { t.label->setTextColor(Color4B(255, 0, 0, 255)); }},
        {"label vertical alignment", [](Tree& t) {
             // Alignment matters only with height to spare: in a box 80 high the line of size 20
             // text has room to move down.
             t.label->setDimensions(0, 80);
             Director::getInstance()->mainLoop(0);
             t.label->setVerticalAlignment(TextVAlignment::BOTTOM);
         }},
        {"label outline", [](Tree& t) { t.label->enableOutline(Color4B(0, 0, 0, 255), 2); }},
        {"nine-slice insets", [](Tree& t) { t.slice->setCapInsets(Rect(2, 2, 30, 10)); }},
        {"nine-slice inset left", [](Tree& t) { t.slice->setInsetLeft(5); }},
        {"nine-slice off", [](Tree& t) { t.slice->setScale9Enabled(false); }},
        {"nine-slice texture", [](Tree& t) { t.slice->setTexture("green.png"); }},
        {"draw node shape", [](Tree& t) { t.shapes->drawLine(Vec2(0, 0), Vec2(30, 30), Color4F(1, 0, 0, 1)); }},
        {"draw node cleared", [](Tree& t) { t.shapes->clear(); }},
        {"layout background", [](Tree& t) { t.panel->setBackGroundColor(Color3B(200, 0, 0)); }},
        {"layout gradient", [](Tree& t) { t.panel->setBackGroundColor(Color3B(0, 0, 0), Color3B(255, 255, 255)); }},
        {"layout background opacity", [](Tree& t) { t.panel->setBackGroundColorOpacity(90); }},
        {"layout background off", [](Tree& t) { t.panel->setBackGroundColorType(ui::Layout::BackGroundColorType::NONE); }},
        {"layout background image", [](Tree& t) { t.panel->setBackGroundImage("blue.png"); }},
        {"clipping", [](Tree& t) { t.scroll->setClippingEnabled(false); }},
        {"button pressed look", [](Tree& t) { t.button->setHighlighted(true); }},
        {"button disabled", [](Tree& t) { t.button->setEnabled(false); }},
        {"button title", [](Tree& t) { t.button->setTitleText("Stop"); }},
        {"widget flip", [](Tree& t) { t.button->setFlippedX(true); }},
        {"widget focus", [](Tree& t) { t.button->requestFocus(); }},
        {"scroll offset", [](Tree& t) { t.scroll->jumpToBottom(); }},
        {"page", [](Tree& t) { t.pages->setCurrentPageIndex(2); }},
        {"typed text", [](Tree& t) { t.field->setString("ann"); }},
        {"password mode", [](Tree& t) {
             // There must be typed text before hiding it can change what the field shows.
             t.field->setString("ann");
             Director::getInstance()->mainLoop(0);
             t.field->setPasswordEnabled(true);
         }},
        {"clear colour", [](Tree&) { Director::getInstance()->setClearColor(Color4B(1, 2, 3, 255)); }},
        {"notification node", [](Tree&) { Director::getInstance()->setNotificationNode(Node::create()); }},
        {"design size (the target starts black)", [](Tree&) {
             Director::getInstance()->getOpenGLView()->setDesignResolutionSize(640, 360, ResolutionPolicy::EXACT_FIT);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // A new tree for each row keeps one change from hiding another: a group made transparent
        // by an earlier row, for example, would still be so in the next.
        restart();
        ASSERT_FALSE(HasFatalFailure());
        // Without this check a tree that was still drawing by itself would make the row pass
        // whatever the change did.
        ASSERT_FALSE(drawsNextFrame()) << "the settled tree drew";
        c.apply(t);
        EXPECT_TRUE(drawsNextFrame()) << "no redraw after: " << c.what;
        // The change must also wear off: a redraw request that was never cleared would pass the
        // check above and then draw forever.
        EXPECT_TRUE(settle()) << "kept drawing after: " << c.what;
    }
}

TEST_F(RedrawTest, SettingWhatIsAlreadyThereDrawsNothing) {
    const Change sames[] = {
        {"position", [](Tree& t) { t.layer->setPosition(t.layer->getPosition()); }},
        {"scale", [](Tree& t) { t.sprite->setScale(t.sprite->getScale()); }},
        {"rotation", [](Tree& t) { t.sprite->setRotation(t.sprite->getRotation()); }},
        {"visibility", [](Tree& t) { t.sprite->setVisible(true); }},
        {"opacity", [](Tree& t) { t.layer->setOpacity(t.layer->getOpacity()); }},
        {"colour", [](Tree& t) { t.layer->setColor(t.layer->getColor()); }},
        {"z-order", [](Tree& t) { t.layer->setLocalZOrder(t.layer->getLocalZOrder()); }},
        {"content size", [](Tree& t) { t.layer->setContentSize(t.layer->getContentSize()); }},
        {"label text", [](Tree& t) { t.label->setString("score 1"); }},
        {"label colour", [](Tree& t) { t.label->setTextColor(t.label->getTextColor()); }},
        {"sprite texture", [](Tree& t) { t.sprite->setTexture(t.texture); }},
        {"sprite rectangle", [](Tree& t) { t.sprite->setTextureRect(t.sprite->getTextureRect()); }},
        {"button look", [](Tree& t) { t.button->setHighlighted(false); }},
        {"page", [](Tree& t) { t.pages->setCurrentPageIndex(t.pages->getCurrentPageIndex()); }},
        {"clear colour", [](Tree&) { Director::getInstance()->setClearColor(Director::getInstance()->getClearColor()); }},
        {"a timer that changes nothing", [](Tree& t) { t.group->scheduleOnce([](float) {}, 0, "noop"); }},
        {"an action that moves nothing", [](Tree& t) { t.group->runAction(DelayTime::create(0.05f)); }},
    };
    for (const Change& c : sames) {
        SCOPED_TRACE(c.what);
        // The rows share one tree, since each is meant to leave the picture as it was; settling
        // first keeps a late redraw of one row from being blamed on the next.
        ASSERT_TRUE(settle());
        c.apply(t);
        // Five frames are watched because an effect may come late: the delay of 0.05 s ends around
        // the third frame at 1/60 s, and its end must not draw either.
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(drawsNextFrame()) << c.what << ", frame " << i;
    }
}

TEST_F(RedrawTest, WhatMovesByItselfDrawsEveryFrameUntilItStops) {
    struct Motion {
        const char* what;
        std::function<void(RedrawTest&)> start;
        // Twenty frames take about 0.33 s, well within the motions of 0.5 s; the page turn is
        // watched for ten frames, about 0.17 s.
        int frames;  // at 1/60 s each, all inside the motion
        // Left empty for motions that end by themselves; the repeating timer needs it, or settle()
        // would never find an idle frame.
        std::function<void(RedrawTest&)> stop = nullptr;
    };
    const Motion motions[] = {
        {"an action", [](RedrawTest& f) { f.t.sprite->runAction(MoveBy::create(0.5f, Vec2(100, 0))); }, 20},
        {"a fade", [](RedrawTest& f) { f.t.layer->runAction(FadeOut::create(0.5f)); }, 20},
        {"a page turn", [](RedrawTest& f) { f.t.pages->scrollToPage(2); }, 10},
        {"a scroll", [](RedrawTest& f) { f.t.scroll->scrollToBottom(0.5f, false); }, 20},
        {"a timer that changes the text", [](RedrawTest& f) {
             // The frame total grows with each step, so each tick sets a text that differs from
             // the last one.
             f.t.label->schedule([&f](float) { f.t.label->setString(std::to_string(f.director->getTotalFrames())); }, "tick");
         }, 20, [](RedrawTest& f) { f.t.label->unschedule("tick"); }},
        {"a slide to another scene", [](RedrawTest&) {
             // The running scene is replaced here, so the nodes in the tree must not be used again
             // until restart() has built new ones.
             Scene* next = Scene::create();
             next->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
             Director::getInstance()->replaceScene(TransitionSlideInR::create(0.5f, next));
         }, 20},
        {"particles while alive", [](RedrawTest& f) {
             ParticleSystem::Config config;
             config.maxParticles = 5;
             config.emissionRate = 600;  // all five in the first step
             // Half a second is 30 frames, so the 20 watched fall within the particles' life
             // although emission stops after about three. What keeps the frames coming is the
             // movement of living particles, not the emitter.
             config.life = 0.5f;
             config.duration = 0.05f;
             config.speed = 50;
             ParticleSystem* system = ParticleSystem::createWithConfig(config);
             system->setPosition(640, 360);
             f.director->getRunningScene()->addChild(system);
         }, 20},
    };
    for (const Motion& m : motions) {
        SCOPED_TRACE(m.what);
        restart();
        ASSERT_FALSE(HasFatalFailure());
        m.start(*this);
        // The assertion ends the test at the first frame that was not drawn, as the frames after
        // it would say little more.
        for (int i = 0; i < m.frames; ++i) ASSERT_TRUE(drawsNextFrame()) << "frame " << i;
        if (m.stop) m.stop(*this);
        // Once it has run its course (or was stopped) the screen is idle again.
        EXPECT_TRUE(settle());
    }
}

TEST_F(RedrawTest, TheMovedPictureIsWhatTheNextDrawnFrameShows) {
    ASSERT_EQ(pixel(50, 50), Color4B(0, 0, 255, 255));
    EXPECT_FALSE(drawsNextFrame());
    // The layer is 100 by 100, so it leaves the area from 10 to 110 and covers x 300 to 400 and y
    // 500 to 600. The pixel at (350, 550) is its new centre.
    t.layer->setPosition(300, 500);
    EXPECT_TRUE(drawsNextFrame());
    EXPECT_NE(pixel(50, 50), Color4B(0, 0, 255, 255)) << "the old place still shows the layer";
    EXPECT_EQ(pixel(350, 550), Color4B(0, 0, 255, 255));
}

TEST_F(RedrawTest, ThePresentedHookRunsForDrawnFramesOnly) {
    int presented = 0;
    director->setFramePresentedHook([&presented](Renderer*) { ++presented; });
    frames(5);
    EXPECT_EQ(presented, 0) << "the hook ran for skipped frames";
    t.label->setString("score 3");
    // Only the first of these five frames has a new text to show, so the hook must run once and
    // not five times.
    frames(5);
    EXPECT_EQ(presented, 1);
}

TEST_F(RedrawTest, TheNotificationNodeIsUpdatedEveryFrameAndDrawnWhenItChanges) {
    // An overlay refreshing its text now and then, as a statistics panel does.
    class Overlay : public Node {
    public:
        Label* label = Label::createWithSystemFont("0", "DejaVuSans", 16);
        int updates = 0;
        void update(float) override {
            // The text changes on each fourth update only, which leaves three still frames in
            // between for settle() to find.
            if (++updates % 4 == 0) label->setString(std::to_string(updates));
        }
    };
    Overlay* overlay = new Overlay();
    overlay->addChild(overlay->label);
    director->setNotificationNode(overlay);
    // This gives up the reference that came with new; from here on the director keeps the overlay
    // alive, and the pointer is good until the node is replaced below.
    overlay->release();
    ASSERT_TRUE(settle());
    const int updatesBefore = overlay->updates;
    const unsigned long drawnBefore = director->getDrawnFrames();
    // Any twelve updates in a row hold exactly three multiples of four, wherever the count stands
    // after settling: from 6 to 18, for instance, they are 8, 12 and 16.
    frames(12);
    EXPECT_EQ(overlay->updates, updatesBefore + 12);
    EXPECT_EQ(director->getDrawnFrames(), drawnBefore + 3) << "one drawn frame per new text";
    // The director outlives the test, so the overlay is taken off it here.
    director->setNotificationNode(nullptr);
}

TEST_F(RedrawTest, WithSkippingOffEveryFrameDraws) {
    director->setSkipUnchangedFrames(false);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(drawsNextFrame()) << i;
    director->setSkipUnchangedFrames(true);
    // Turning skipping back on costs one more drawn frame although the tree has not changed; the
    // frame after it is the first to be skipped.
    EXPECT_TRUE(drawsNextFrame()) << "the switch itself is a change";
    EXPECT_FALSE(drawsNextFrame());
}

TEST_F(RedrawTest, ANewViewDrawsAtOnce) {
    GLView* other = GLView::createHeadless(1280, 720);
    ASSERT_NE(other, nullptr);
    // This reference keeps the view valid for the calls made after the director has gone back to
    // the old one.
    other->retain();
    // Nothing in the tree has changed since it settled, so only the switch of view can cause the
    // next frame to be drawn.
    director->setOpenGLView(other);
    frame();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(other->getRenderer()->readPixels(rgba, w, h));
    // The rows are read from the top while scene points count from the bottom, so y 50 is row 669
    // of 720. With 1280 pixels a row and four bytes a pixel the index is (669 * 1280 + 50) * 4 =
    // 3425480.
    const size_t i = (size_t(h - 1 - 50) * size_t(w) + 50) * 4;
    EXPECT_EQ(Color4B(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]), Color4B(0, 0, 255, 255))
        << "the new view was left black";
    // The director gets the fixture's view back before the other one is ended, so it is not left
    // holding a view that has been shut down.
    director->setOpenGLView(m_view);
    other->end();
    other->release();
}

}  // namespace
