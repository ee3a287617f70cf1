// Rules and more games: the rules' two-step scroll and the way back, the more-games focus, the
// download (event and host call) and the "xiaomi" channel's information page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ArenaRuleScene.h"
#include "BrowseFixture.h"
#include "InstallApk.h"
#include "DownloadProgress.h"
#include "MoreGameScene.h"
#include "base/Controller.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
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

// Runs the rules screen alone, with CArenaMainScene given to the fixture as its one destination.
// The names of the scenes the screen asks for collect in asked, so an empty list means that it has
// not tried to leave.
class RuleSceneTest : public browsetest::BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        // The destination is registered before the scene runs, so a request to leave already has
        // somewhere to go when the first key arrives.
        Destinations({"CArenaMainScene"});
        Run(ArenaRuleScene::create());
    }
    // Reads the scroll position as a percentage, where 0 is the top of the text and 100 the
    // bottom. The widget is looked up by name on each call, so no pointer is kept between steps.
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

TEST_F(RuleSceneTest, BackSpaceLeavesAsBackDoes) {
    Press(Key::KEY_BACKSPACE);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

// A tap needs no scrolling or focus first: it leaves straight from the opening state, in which the
// text has the focus.
TEST_F(RuleSceneTest, TheBackButtonLeavesOnATap) {
    ASSERT_TRUE(Tap("button_arenarule_back"));
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

class MoreGameSceneTest : public browsetest::BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        Destinations({"CArenaMainScene"});
        // The host's hand-over, run on the screen's worker: it reports half the package, waits for
        // the test to open its gate (or the screen to cancel), then ends as `mode` says.
        shell::SetDesktopInstallApk([this](const std::string& url, shell::InstallApkMonitor* monitor) {
            if (monitor) monitor->OnProgress(500, 1000);  // before the call counts: the test waits for it
            std::unique_lock<std::mutex> lock(mutex);
            installs.push_back(url);
            called.notify_all();
            // A cancel is a flag, not a notification: look at it now and then.
            while (!open && !(monitor && monitor->IsCancelled())) gate.wait_for(lock, std::chrono::milliseconds(5));
            if (monitor && monitor->IsCancelled()) return false;
            if (mode == Mode::Saved) {
                if (monitor) monitor->OnSaved("/data/downloads/zarno-client.apk");
                return true;
            }
            if (mode == Mode::Failed) {
                if (monitor) monitor->OnFailed("The requested URL returned error: 404");
                return false;
            }
            return true;  // a host that installs by itself
        });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        gate.notify_all();
    }
    // Waits until the host has been called `n` times.
    void UntilCalled(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        called.wait(lock, [&] { return installs.size() >= n; });
    }
    size_t Installs() {
        std::lock_guard<std::mutex> lock(mutex);
        return installs.size();
    }
    // Runs frames until the screen has the download's outcome (bounded by frames, not time).
    bool UntilIdle(CMoreGameScene* scene) {
        for (int i = 0; i < 100000 && scene->IsDownloading(); ++i) {
            director->mainLoop(0);
            std::this_thread::yield();
        }
        director->mainLoop(0);
        return !scene->IsDownloading();
    }
    enum class Mode { Saved, Failed, Installed };
    std::mutex mutex;               // guards installs, open and mode
    std::condition_variable gate;
    std::condition_variable called;
    bool open = false;
    Mode mode = Mode::Saved;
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
    CMoreGameScene* Start() {
        CMoreGameScene* scene = CMoreGameScene::create();
        Run(scene);
        return scene;
    }
    std::vector<std::string> installs;
    std::vector<std::string> saved = engine::FileUtils::getInstance()->getSearchPaths();
    std::string channelRoot;
};

TEST_F(MoreGameSceneTest, DownloadAsksTheHostAndCancelLeaves) {
    CMoreGameScene* scene = Start();
    EXPECT_TRUE(Shown("button_moregamescene_down"));
    EXPECT_TRUE(Focused("button_moregamescene_down"));
    EXPECT_TRUE(Highlighted("button_moregamescene_down"));
    EXPECT_EQ(Find<engine::ui::ImageView>("image_moregamescene_bk")->getShownImage(), "general/img/moregamescene_bk.jpg");
    Open();  // the host answers at once
    Press(Key::KEY_ENTER);
    ASSERT_TRUE(UntilIdle(scene));
    EXPECT_EQ(installs, std::vector<std::string>{""});
    EXPECT_TRUE(asked.empty()) << "the screen stays";
    ASSERT_TRUE(Shown("dialog_moregamescene_tips"));
    Press(Key::KEY_ENTER);  // closes the outcome, back on the download button
    EXPECT_FALSE(Shown("dialog_moregamescene_tips"));
    EXPECT_TRUE(Focused("button_moregamescene_down"));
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

// While the download runs its progress shows and further presses (keys, pad, taps) start nothing;
// its outcome then says where the package went, why it failed, or that the host took it.
struct OutcomeCase {
    const char* what;
    int mode;  // MoreGameSceneTest::Mode
    const char* titleKey;
    const char* textHas;
};

class MoreGameOutcome : public MoreGameSceneTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(MoreGameOutcome, ProgressWhileItRunsThenTheOutcome) {
    const OutcomeCase c = GetParam();
    mode = Mode(c.mode);
    CMoreGameScene* scene = Start();
    Press(Key::KEY_ENTER);
    ASSERT_TRUE(scene->IsDownloading());
    UntilCalled(1);
    Advance(0.1f);
    EXPECT_TRUE(Shown("progress_moregamescene"));
    EXPECT_FLOAT_EQ(Find<DownloadProgress>("progress_moregamescene")->GetFraction(), 0.5f);
    // Presses while it runs: no second download, no move.
    Press(Key::KEY_ENTER);
    PadPress(engine::Controller::BUTTON_A);
    Tap("button_moregamescene_down");
    Press(Key::KEY_DOWN_ARROW);
    EXPECT_TRUE(Focused("button_moregamescene_down"));
    Open();
    ASSERT_TRUE(UntilIdle(scene));
    EXPECT_EQ(Installs(), 1u);
    EXPECT_FALSE(Shown("progress_moregamescene"));
    ASSERT_TRUE(Shown("dialog_moregamescene_tips"));
    auto* dialog = Find("dialog_moregamescene_tips");
    EXPECT_EQ(FindIn<engine::ui::Text>(dialog, "text_arenadialog_title")->getString(), shell::LocalizedString(c.titleKey));
    const std::string text = FindIn<engine::ui::Text>(dialog, "text_arenadialog_content")->getString();
    EXPECT_NE(text.find(c.textHas), std::string::npos) << text;
    EXPECT_TRUE(asked.empty());
    // Closed, a new press downloads again.
    Press(Key::KEY_BACK);
    EXPECT_FALSE(Shown("dialog_moregamescene_tips"));
    EXPECT_TRUE(Focused("button_moregamescene_down"));
    Press(Key::KEY_ENTER);
    ASSERT_TRUE(UntilIdle(scene));
    EXPECT_EQ(Installs(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MoreGameOutcome,
    ::testing::Values(OutcomeCase{"saved", 0, "moregame_saved_title", "/data/downloads/zarno-client.apk"},
                      OutcomeCase{"failed", 1, "moregame_failed_title", "returned error: 404"},
                      OutcomeCase{"installed by the host", 2, "moregame_saved_title", "system"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& i) { return std::string(i.param.what).substr(0, 5); });

TEST_F(MoreGameSceneTest, BackWhileDownloadingCancelsItAndStays) {
    CMoreGameScene* scene = Start();
    Press(Key::KEY_ENTER);
    ASSERT_TRUE(scene->IsDownloading());
    Press(Key::KEY_BACK);
    ASSERT_TRUE(UntilIdle(scene));
    EXPECT_TRUE(asked.empty()) << "Back cancelled the download, it did not leave";
    EXPECT_FALSE(Shown("progress_moregamescene"));
    EXPECT_FALSE(Shown("dialog_moregamescene_tips")) << "a cancel says nothing";
    Press(Key::KEY_BACK);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

TEST_F(MoreGameSceneTest, WithoutAHostMethodTheDownloadStillGoesOn) {
    // Takes away the hook that SetUp installed, before the scene exists, so the screen runs
    // without one from its start.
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
    // On the ordinary page Up and Left lead from cancel to download. With download hidden they
    // must leave the focus where it is, or Enter would act on a button that cannot be seen.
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
    Open();
    ASSERT_TRUE(Tap("button_moregamescene_down"));
    ASSERT_TRUE(UntilIdle(dynamic_cast<CMoreGameScene*>(Running())));
    EXPECT_EQ(installs, std::vector<std::string>{""});
}

}  // namespace
