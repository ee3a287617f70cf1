// The start hook (build facts, the stored identifier) and the launch sequence of the delegate.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "TempDir.h"
#include "DeviceFacts.h"
#include "FixedText.h"
#include "NativeBridge.h"
#include "Sender.h"
#include "StartHook.h"
#include "2d/Scene.h"
#include "app/FileUtils.h"
#include "base/Ref.h"
#include "base/Director.h"
#include "render/GLView.h"
#include "storage/UserDefault.h"

namespace {

class StartHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setDataDirectory(data.path());
        engine::FileUtils::getInstance()->setResourceRoot(res.path());
        engine::FileUtils::getInstance()->setSearchPaths({"res"});
        shell::CopyFixedText(g_clientpid, "zarno");
        shell::CopyFixedText(g_clientversion, "20150213");
        shell::CopyFixedText(g_deviceuuid, "");
    }
    void TearDown() override {
        engine::UserDefault::destroyInstance();
        engine::AutoreleasePool::getInstance()->clear();
    }
    testutil::TempDir data, res;
};

TEST_F(StartHookTest, VersionTableEntriesReplaceOnlyWhatTheyName) {
    struct Case {
        const char* table;  // null: no file
        const char* pid;
        const char* version;
    } cases[] = {
        {nullptr, "zarno", "20150213"},
        {"<r><string name=\"channel\">xiaomi</string><string name=\"versioncode\">20160101</string></r>", "xiaomi",
         "20160101"},
        {"<r><string name=\"versioncode\">20160102</string></r>", "zarno", "20160102"},
        {"<r><string name=\"channel\">other</string></r>", "other", "20150213"},
        {"<r><string name=\"channel\">broken", "zarno", "20150213"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(res / "res");
        if (c.table) testutil::writeFile(res / "res/version/version.xml", c.table);
        shell::CopyFixedText(g_clientpid, "zarno");
        shell::CopyFixedText(g_clientversion, "20150213");
        host::LoadBuildFacts();
        EXPECT_STREQ(g_clientpid, c.pid) << (c.table ? c.table : "(none)");
        EXPECT_STREQ(g_clientversion, c.version) << (c.table ? c.table : "(none)");
    }
}

TEST_F(StartHookTest, TheStoredIdentifierComesBackOnTheNextStart) {
    EXPECT_FALSE(shell::hasDeviceUuid());
    engine::UserDefault::getInstance()->setBoolForKey("onlycontrol", true);
    host::RestoreDeviceFacts();
    EXPECT_STREQ(g_deviceuuid, "");
    EXPECT_FALSE(engine::UserDefault::getInstance()->getBoolForKey("onlycontrol", true));

    shell::setDeviceUuid("6f1c2a-uuid");
    EXPECT_TRUE(shell::hasDeviceUuid());
    EXPECT_STREQ(g_deviceuuid, "6f1c2a-uuid");
    engine::UserDefault::destroyInstance();  // a new process
    shell::CopyFixedText(g_deviceuuid, "");
    host::RestoreDeviceFacts();
    EXPECT_STREQ(g_deviceuuid, "6f1c2a-uuid");

    shell::setDeviceUuid("");
    EXPECT_FALSE(shell::hasDeviceUuid());
    EXPECT_STREQ(g_deviceuuid, "");
}
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setSearchPaths({});
        view = engine::GLView::createHeadless(1280, 720);
        ASSERT_NE(view, nullptr);
        engine::Director::getInstance()->setOpenGLView(view);
    }
    engine::GLView* view = nullptr;
};

TEST_F(LaunchTest, LaunchSetsUpTheViewAndRunsTheWelcomeScene) {
    shell::CopyFixedText(g_deviceuuid, "dev-launch");
    // The welcome screen belongs to the screens; the launch test hands over a scene of its own.
    host::AppDelegate::SetFirstScreen([] { return engine::Scene::create(); });
    host::AppDelegate app;
    app.initGLContextAttrs();
    engine::GLContextAttrs attrs = engine::Application::getGLContextAttrs();
    EXPECT_EQ(attrs.depthBits, 24);
    EXPECT_EQ(attrs.stencilBits, 8);
    EXPECT_EQ(attrs.alphaBits, 8);
    engine::Director* director = engine::Director::getInstance();
    director->setDisplayStats(true);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(director->getOpenGLView(), view);  // an existing view is kept
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(view->getDesignResolutionSize().width, 1280);
    EXPECT_EQ(view->getDesignResolutionSize().height, 720);
    std::vector<std::string> paths = engine::FileUtils::getInstance()->getSearchPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "res"), paths.end());
    EXPECT_TRUE(GoogleAnalytics::Sender::GetInstance()->IsInitialized());
    director->mainLoop(1.0f / 30);
    ASSERT_NE(director->getRunningScene(), nullptr);
    EXPECT_STREQ(director->getRunningScene()->getTypeName(), "Scene");

    director->stopAnimation();
    app.applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimating());
}

TEST_F(LaunchTest, AnEmptyIdentifierLeavesAnalyticsOff) {
    // In a freshly started child, so that no earlier test's initialised sender is seen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            shell::CopyFixedText(g_deviceuuid, "");
            host::AppDelegate app;
            bool launched = app.applicationDidFinishLaunching();
            std::exit(launched && !GoogleAnalytics::Sender::GetInstance()->IsInitialized() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LaunchTest, EnteringTheBackgroundEndsTheProcess) {
    // A forked child of a process with running threads can deadlock; re-run the test in a new one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    host::AppDelegate app;
    EXPECT_EXIT(app.applicationDidEnterBackground(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
