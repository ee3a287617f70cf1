// Rules and more games: the rules' two-step scroll and the way back, the more-games focus, the
// download (event and host call) and the "xiaomi" channel's information page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ArenaRuleScene.h"
#include "BrowseFixture.h"
#include "InstallApk.h"
#include "MoreGameScene.h"
#include "app/FileUtils.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"
#include "render/Label.h"

#include <cmath>
#include <vector>

namespace {

using screentest::Key;

class RuleSceneTest : public browsetest::BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        Destinations({"CArenaMainScene"});
        Run(ArenaRuleScene::create());
    }
    float Percent() { return Find<engine::ui::ScrollView>("scrollView_arenarule")->getScrolledPercentVertical(); }
};

// Down reads the rules step by step, every line whole at some stop and the last one whole at the
// bottom (nothing cut off, nothing blank under it), then reaches the back button; Up returns to the
// text where it was and reads back to the top.
TEST_F(RuleSceneTest, DownReadsTheRulesByStepsThenReachesBackAndUpReverses) {
    EXPECT_TRUE(Focused("scrollView_arenarule"));
    EXPECT_TRUE(Highlighted("button_arenarule_bk"));
    EXPECT_NEAR(Percent(), 0, 0.5);
    auto* view = Find<engine::ui::ScrollView>("scrollView_arenarule");
    auto* text = Find<engine::ui::Text>("text_arenarule_content");
    const float viewH = view->getContentSize().height, content = view->getInnerContainerSize().height;
    const float line = text->getVirtualRenderer()->getLineHeight();
    const float textH = text->getVirtualRenderer()->getTextSize().height;
    ASSERT_GT(line, 0);
    EXPECT_GE(text->getContentSize().height + 0.5f, textH) << "the text area holds every line";
    const float textTop = content - text->getPositionY();  // anchor at the top
    EXPECT_LE(content - (textTop + textH), textTop + 1) << "nothing blank under the text";
    auto offset = [&] { return (content - viewH) * Percent() / 100.0f; };

    std::vector<float> stops{offset()};
    for (int i = 0; i < 20 && Focused("scrollView_arenarule"); ++i) {
        Press(Key::KEY_DOWN_ARROW);
        Advance(0.3f);
        if (Focused("scrollView_arenarule")) {
            EXPECT_GT(offset(), stops.back() + 1) << "each Down reads on";
            stops.push_back(offset());
        }
        EXPECT_EQ(Highlighted("button_arenarule_bk"), Focused("scrollView_arenarule"));
    }
    ASSERT_TRUE(Focused("button_arenarule_back"));
    EXPECT_TRUE(Highlighted("button_arenarule_back"));
    EXPECT_NEAR(stops.back(), content - viewH, 0.5) << "the last stop is the bottom";
    const int lines = int(std::lround(textH / line));
    ASSERT_GT(lines, int(viewH / line)) << "the rules are taller than their box";
    for (int i = 0; i < lines; ++i) {
        const float top = textTop + i * line, bottom = top + line;
        bool whole = false;
        for (float o : stops) whole = whole || (o <= top + 0.5f && bottom <= o + viewH + 0.5f);
        EXPECT_TRUE(whole) << "line " << i << " of " << lines;
    }
    // Down and Left on the back button do nothing.
    Press(Key::KEY_DOWN_ARROW);
    Press(Key::KEY_LEFT_ARROW);
    EXPECT_TRUE(Focused("button_arenarule_back"));
    // Up: back to the text, still at the bottom; then up stop by stop; at the top Up does nothing.
    Press(Key::KEY_UP_ARROW);
    Advance(0.3f);
    EXPECT_TRUE(Focused("scrollView_arenarule"));
    EXPECT_TRUE(Highlighted("button_arenarule_bk"));
    EXPECT_NEAR(offset(), stops.back(), 0.5);
    for (size_t i = stops.size() - 1; i-- > 0;) {
        Press(Key::KEY_UP_ARROW);
        Advance(0.3f);
        EXPECT_NEAR(offset(), stops[i], 0.5) << i;
    }
    Press(Key::KEY_UP_ARROW);
    Advance(0.3f);
    EXPECT_NEAR(Percent(), 0, 0.5);
    EXPECT_TRUE(Focused("scrollView_arenarule"));

    EXPECT_TRUE(asked.empty());
    Press(Key::KEY_ENTER);  // on the text: nothing
    EXPECT_TRUE(asked.empty());
    for (size_t i = 0; i < stops.size(); ++i) Press(Key::KEY_DOWN_ARROW);
    Advance(0.3f);
    ASSERT_TRUE(Focused("button_arenarule_back"));
    Press(Key::KEY_ENTER);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

TEST_F(RuleSceneTest, TheBackButtonLeavesOnATap) {
    ASSERT_TRUE(Tap("button_arenarule_back"));
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

class MoreGameSceneTest : public browsetest::BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        Destinations({"CArenaMainScene"});
        shell::SetDesktopInstallApk([this](const std::string& url, shell::InstallApkMonitor*) {
            installs.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        shell::SetDesktopInstallApk(nullptr);
        engine::FileUtils::getInstance()->setSearchPaths(saved);
        std::error_code ec;
        if (!channelRoot.empty()) std::filesystem::remove_all(channelRoot, ec);
        BrowseFixture::TearDown();
    }
    // A version table of this channel in front of the build's.
    void Channel(const std::string& channel) {
        // The process's own folder: the same test runs at once in other builds on the machine.
        const std::string root = ::testing::TempDir() + "moregame_" + channel + "_" + std::to_string(::getpid()) + "/";
        channelRoot = root;
        std::filesystem::create_directories(root + "version");
        std::ofstream(root + "version/version.xml") << "<resources><string name=\"channel\">" << channel
                                                    << "</string><string name=\"versioncode\">1</string></resources>";
        saved = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(root, true);
    }
    void Start() { Run(CMoreGameScene::create()); }
    std::vector<std::string> installs;
    std::vector<std::string> saved = engine::FileUtils::getInstance()->getSearchPaths();
    std::string channelRoot;
};

TEST_F(MoreGameSceneTest, DownloadAsksTheHostAndCancelLeaves) {
    Start();
    EXPECT_TRUE(Shown("button_moregamescene_down"));
    EXPECT_TRUE(Focused("button_moregamescene_down"));
    EXPECT_TRUE(Highlighted("button_moregamescene_down"));
    EXPECT_EQ(Find<engine::ui::ImageView>("image_moregamescene_bk")->getShownImage(), "general/img/moregamescene_bk.jpg");
    Press(Key::KEY_ENTER);
    EXPECT_EQ(installs, std::vector<std::string>{""});
    EXPECT_TRUE(asked.empty()) << "the screen stays";
    for (Key k : {Key::KEY_DOWN_ARROW, Key::KEY_UP_ARROW, Key::KEY_RIGHT_ARROW, Key::KEY_LEFT_ARROW}) {
        Press(k);
        const bool cancel = k == Key::KEY_DOWN_ARROW || k == Key::KEY_RIGHT_ARROW;
        EXPECT_EQ(Focused("button_moregamescene_cancel"), cancel);
        EXPECT_EQ(Focused("button_moregamescene_down"), !cancel);
        EXPECT_EQ(Highlighted("button_moregamescene_cancel"), cancel);
    }
    Press(Key::KEY_RIGHT_ARROW);
    Press(Key::KEY_ENTER);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
    EXPECT_EQ(installs.size(), 1u);
}

TEST_F(MoreGameSceneTest, WithoutAHostMethodTheDownloadStillGoesOn) {
    shell::SetDesktopInstallApk(nullptr);
    Start();
    Press(Key::KEY_ENTER);  // nothing to call: the screen stays and keeps working
    EXPECT_TRUE(asked.empty());
    Press(Key::KEY_ESCAPE);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

TEST_F(MoreGameSceneTest, TheXiaomiChannelShowsAnInformationPageWithCancelOnly) {
    Channel("xiaomi");
    Start();
    EXPECT_FALSE(Shown("button_moregamescene_down"));
    EXPECT_TRUE(Focused("button_moregamescene_cancel"));
    EXPECT_TRUE(Highlighted("button_moregamescene_cancel"));
    EXPECT_FALSE(Focused("button_moregamescene_down"));
    EXPECT_EQ(Find<engine::ui::ImageView>("image_moregamescene_bk")->getShownImage(), "general/img/moregamescene_about_bk.jpg");
    EXPECT_EQ(Find<engine::ui::ImageView>("image_moregamescene_mask")->getShownImage(), "general/img/moregamescene_about1_bk.png");
    for (Key k : {Key::KEY_UP_ARROW, Key::KEY_LEFT_ARROW}) {
        Press(k);
        EXPECT_TRUE(Focused("button_moregamescene_cancel"));
        EXPECT_FALSE(Focused("button_moregamescene_down"));
    }
    Press(Key::KEY_ENTER);
    EXPECT_TRUE(installs.empty());
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

TEST_F(MoreGameSceneTest, AnotherChannelKeepsTheDownload) {
    Channel("zarno");
    Start();
    EXPECT_TRUE(Shown("button_moregamescene_down"));
    ASSERT_TRUE(Tap("button_moregamescene_down"));
    EXPECT_EQ(installs, std::vector<std::string>{""});
}

}  // namespace
