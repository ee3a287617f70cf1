// The main screen on the headless director draws only while something on it moves: idle it draws
// nothing, a page turn and a running action draw every frame, and the picture stays readable.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "2d/ActionInterval.h"
#include "MainScene.h"
#include "ScreenFixture.h"
#include "User.h"
#include "render/Renderer.h"
#include "ui/PageView.h"

namespace {

using screentest::Key;

// Compares the director's count of drawn frames, and the pixels read back, before and after
// stepping the clock by hand. Each test first lets the main screen come to rest, since frames
// still drawn from its start would blur the count, and then leaves it idle, turns a page or runs
// an action.
constexpr const char* kPageView = "pageView_arenaregionscene";
// Bounds the wait, so a screen that never rests fails instead of hanging; at 60 frames for two
// seconds this is twenty seconds.
constexpr int kMaxSettleFrames = 600;

// Hands the account model a made-up reply, with no server. A count of 4 gives ids 1 to 4 and names
// "Game 0" to "Game 3".
void LoadGames(int count) {
    std::string json = "{\"ret\":0,\"msg\":\"ok\",\"games\":[";
    for (int i = 0; i < count; ++i) {
        if (i) json += ",";
        json += "{\"game_id\":" + std::to_string(i + 1) + ",\"game_status\":1,\"game_name\":\"Game " +
                std::to_string(i) + "\",\"game_pic\":\"\",\"bg_pic\":\"\"}";
    }
    json += "]}";
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_FALSE(doc.HasParseError());
    CUser::GetInstance()->on_game_list(200, 0, "ok", doc);
}

class MainSceneRedrawTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The games must be there before the scene is created, so that it has a second page to
        // turn to.
        LoadGames(4);
        Run(CArenaMainScene::create());
    }
    bool drawsNextFrame() {
        const unsigned long before = director->getDrawnFrames();
        frames(1, kFrame);
        return director->getDrawnFrames() == before + 1;
    }
    // Frames until one draws nothing: the screen has come to rest (false if it never does).
    bool settles() {
        for (int i = 0; i < kMaxSettleFrames; ++i)
            if (!drawsNextFrame()) return true;
        return false;
    }
    std::vector<uint8_t> picture() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        // EXPECT, because a function that returns a value cannot use ASSERT.
        EXPECT_TRUE(director->getOpenGLView()->getRenderer()->readPixels(rgba, w, h));
        return rgba;
    }
    engine::ui::PageView* pages() { return Find<engine::ui::PageView>(kPageView); }
};

TEST_F(MainSceneRedrawTest, AnIdleMainScreenStopsDrawingAndKeepsItsPicture) {
    ASSERT_TRUE(settles()) << "the main screen never came to rest";
    const std::vector<uint8_t> shown = picture();
    const unsigned long drawn = director->getDrawnFrames();
    frames(60, kFrame);  // two seconds of the manual clock
    EXPECT_EQ(director->getDrawnFrames(), drawn) << "an idle main screen kept drawing";
    EXPECT_EQ(picture(), shown) << "the skipped frames lost the picture";
}

TEST_F(MainSceneRedrawTest, APageTurnDrawsEveryFrameUntilItEnds) {
    ASSERT_TRUE(settles());
    const std::vector<uint8_t> before = picture();
    Press(Key::KEY_RIGHT_ARROW);
    ASSERT_TRUE(pages()->isScrolling());
    int turning = 0;
    while (pages()->isScrolling() && turning < 100) {
        EXPECT_TRUE(drawsNextFrame()) << "turn frame " << turning;
        ++turning;
    }
    // Makes sure a real turn was watched, not one that ended at once.
    EXPECT_GT(turning, 3);
    ASSERT_TRUE(settles()) << "the screen kept drawing after the turn";
    EXPECT_NE(picture(), before) << "the turned page is not what is shown";
}

TEST_F(MainSceneRedrawTest, ARunningActionKeepsTheScreenDrawing) {
    ASSERT_TRUE(settles());
    engine::Node* row = pages();
    ASSERT_NE(row, nullptr);
    row->runAction(engine::MoveBy::create(1.0f, engine::Vec2(0, 30)));
    // Twenty frames are about two thirds of the one-second action, so it is still running at the
    // last one.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(drawsNextFrame()) << "frame " << i << " of the action";
    EXPECT_TRUE(settles());
}

}  // namespace
