// The self-update against a local web API: the version query, the three events, the records,
// NeedsUpdate, and Update handing the URL to the host and ending the process.
#include "Updater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "DeviceFacts.h"
#include "FixedText.h"
#include "InstallApk.h"
#include "TestWebServer.h"
#include "WebClient.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"

using testutil::PumpUntil;

namespace {

// Drives CUpdater through whole version checks: a scripted reply on the local web server goes in,
// an event with its text comes out, and the stored records are read back. The listeners turn each
// event into a "name:text" line, and check() starts one query and pumps frames until the first
// line arrives. Endpoint, client version, pid and the desktop install handler are process-wide, so
// SetUp sets the first three and a test puts back what else it changes. Steps that end the process
// run in the child of a death test.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        account::WebClient::SetEndpoint(web.endpoint());
        shell::CopyFixedText(g_clientversion, "20150213");
        shell::CopyFixedText(g_clientpid, "zarno");
        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        for (const char* name : {"ver_ok", "ver_failed", "ver_timeout"}) {
            // Capturing name by value copies a pointer to a string literal, which stays valid
            // after the loop and its list are gone.
            dispatcher->addCustomEventListener(name, [this, name](engine::EventCustom* e) {
                const char* p = static_cast<const char*>(e->getUserData());
                // The time-out event comes without data; a null pointer must not reach the
                // std::string, so it is written as "(null)".
                events.push_back(std::string(name) + ":" + (p ? p : "(null)"));
            });
        }
    }
    void TearDown() override {
        // The dispatcher outlives the fixture and the listeners hold this, so leaving them
        // registered would let a later event write into a destroyed events vector.
        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        for (const char* name : {"ver_ok", "ver_failed", "ver_timeout"}) dispatcher->removeCustomEventListeners(name);
    }
    std::string check(CUpdater& updater) {
        // Lines of an earlier check would satisfy the wait below at once and be returned as this
        // check's result.
        events.clear();
        EXPECT_TRUE(updater.GetVersionInfoFromServer("ver_ok", "ver_failed", "ver_timeout"));
        // The 15 seconds must exceed the client's own time-out, since a hanging reply is held by
        // the server for up to 20 seconds.
        EXPECT_TRUE(PumpUntil([&] { return !events.empty(); }, 15));
        return events.empty() ? "" : events[0];
    }
    // latestVer goes into the JSON unquoted, so a caller picks its type: 20150214 makes a number,
    // "\"20150214\"" a string. The current version is 1 on purpose, so that it differs from the
    // installed 20150213.
    static std::string Reply(const std::string& latestVer, int force, const std::string& url = "http://dl/c.apk") {
        return "{\"ret\":0,\"msg\":\"checked\",\"ver\":{\"current\":{\"ver\":1,\"name\":\"old\",\"desc\":\"installed\","
               "\"url\":\"\",\"force_update\":0},\"latest\":{\"ver\":" + latestVer + ",\"name\":\"new\",\"desc\":"
               "\"Faster.\",\"url\":\"" + url + "\",\"force_update\":" + std::to_string(force) + "}}}";
    }
    testutil::TestWebServer web;
    std::vector<std::string> events;
};

TEST_F(UpdaterTest, QueryCarriesTypePidAndVersionUnencoded) {
    // Slash and plus are characters an encoder would change to %2F and %2B; the target recorded by
    // the server shows them as they were sent.
    shell::CopyFixedText(g_clientpid, "zar/no+1");
    CUpdater updater;
    check(updater);
    ASSERT_EQ(web.count(), 1u);
    EXPECT_EQ(web.targets()[0], "/api?m=Anony&a=client_ver&product=1&client_type=0&pid=zar/no+1&ver=20150213");
    shell::CopyFixedText(g_clientpid, "zarno");
    // Only the client type differs from the query above in kind: "win32" turns client_type from 0
    // into 1.
    shell::CopyFixedText(g_clienttype, "win32");
    EXPECT_EQ(CUpdater::VersionRequestUrl(),
              web.endpoint() + "?m=Anony&a=client_ver&product=1&client_type=1&pid=zarno&ver=20150213");
    // SetUp does not set the client type, so it has to be put back here or the following tests
    // would run as win32.
    shell::CopyFixedText(g_clienttype, "android");
    std::string longPid(300, 'p');
    shell::CopyFixedText(g_clientpid, longPid.c_str());
    // The pid alone is 300 characters, so the result is cut. The expected 259 covers the whole
    // URL, endpoint included, and so does not depend on how many digits the port has.
    EXPECT_EQ(CUpdater::VersionRequestUrl().size(), 259u);
    shell::CopyFixedText(g_clientpid, "zarno");
}

TEST_F(UpdaterTest, AcceptedReplyStoresBothVersions) {
    // The installed version is 20150213. needs follows from the version alone and mandatory from
    // force being 2, so the third row is mandatory although there is nothing to update.
    struct Case {
        std::string latest;
        int force;
        bool needs;
        bool mandatory;
    } cases[] = {
        {"20150214", 1, true, false},
        {"\"20150214\"", 2, true, true},  // decimal text compares like the integer
        {"20150213", 2, false, true},     // equal: no update
        {"20150212", 0, false, false},
        {"\"x\"", 0, false, false},
    };
    for (const Case& c : cases) {
        web.script("client_ver", {200, Reply(c.latest, c.force), false});
        // A new updater for each row, so a record kept from the row before cannot make this one
        // pass.
        CUpdater updater;
        EXPECT_EQ(check(updater), "ver_ok:checked") << c.latest;
        version_t cur, latest;
        ASSERT_TRUE(updater.GetCurVersionInfo(&cur));
        ASSERT_TRUE(updater.GetLatestVersionInfo(&latest));
        EXPECT_EQ(cur.version, 20150213);  // the installed client, not the reply's
        EXPECT_STREQ(cur.name, "old");
        EXPECT_STREQ(cur.description, "installed");
        EXPECT_STREQ(latest.name, "new");
        EXPECT_STREQ(latest.description, "Faster.");
        EXPECT_STREQ(latest.url, "http://dl/c.apk");
        EXPECT_EQ(latest.reserved1, 0);
        EXPECT_EQ(latest.mandatory, c.mandatory) << c.latest;
        EXPECT_EQ(updater.NeedsUpdate(), c.needs) << c.latest;
    }
}

TEST_F(UpdaterTest, FailuresKeepEarlierRecords) {
    web.script("client_ver", {200, Reply("20150300", 1), false});
    CUpdater updater;
    // With no record yet the answer is no update, rather than a comparison with unset data.
    EXPECT_FALSE(updater.NeedsUpdate());
    version_t v;
    EXPECT_FALSE(updater.GetLatestVersionInfo(&v));
    EXPECT_FALSE(updater.Update());  // before any check
    ASSERT_EQ(check(updater), "ver_ok:checked");

    // A non-zero ret is a refusal by the API, and its own msg becomes the event's text; replies
    // without a usable object get the fixed text instead.
    web.script("client_ver", {200, "{\"ret\":3,\"msg\":\"maintenance\"}", false});
    EXPECT_EQ(check(updater), "ver_failed:maintenance");
    web.script("client_ver", {200, "not json", false});
    EXPECT_EQ(check(updater), "ver_failed:Get update information failed.");
    // This parses as JSON but is no object, so successful parsing alone is not enough to accept a
    // reply.
    web.script("client_ver", {200, "null", false});
    EXPECT_EQ(check(updater), "ver_failed:Get update information failed.");
    web.script("client_ver", {404, "", false});  // a completed transfer with a non-JSON body
    EXPECT_EQ(check(updater), "ver_failed:Get update information failed.");
    // Still true after four failed checks: the record with 20150300 from the first check has not
    // been cleared or overwritten.
    EXPECT_TRUE(updater.NeedsUpdate());
    EXPECT_FALSE(updater.GetLatestVersionInfo(nullptr));
}

TEST_F(UpdaterTest, NoAnswerIsTheTimeOutEvent) {
    // The third value is hang: the server holds the request, so the client's read time-out is what
    // ends it.
    web.script("client_ver", {200, "", true});
    CUpdater updater;
    EXPECT_EQ(check(updater), "ver_timeout:(null)");
    account::WebClient::SetEndpoint("http://127.0.0.1:1/api");  // refused at once
    EXPECT_EQ(check(updater), "ver_timeout:(null)");
}

TEST_F(UpdaterTest, UpdateHandsTheUrlToTheHostAndEnds) {
    // A forked child of a process with running threads can deadlock; re-run the test in a new one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    web.script("client_ver", {200, Reply("20150300", 2), false});
    CUpdater updater;
    ASSERT_EQ(check(updater), "ver_ok:checked");
    // A missing handler has to make Update() return false; if it exited here, the test process
    // itself would be gone.
    shell::SetDesktopInstallApk(nullptr);
    EXPECT_FALSE(updater.Update());  // no host method
    // The handler writes to stderr because that is the stream a death test matches its pattern
    // against.
    shell::SetDesktopInstallApk([](const std::string& url, shell::InstallApkMonitor*) {
        std::fprintf(stderr, "InstallApk(%s)\n", url.c_str());
        return true;
    });
    // Update() exits in the child only. The child replays the test from its start with its own web
    // server, so the steps above must work there too; the parent goes on with its updater
    // unchanged.
    EXPECT_EXIT(updater.Update(), ::testing::ExitedWithCode(0), "InstallApk\\(http://dl/c.apk\\)");
    shell::SetDesktopInstallApk(nullptr);

    web.script("client_ver", {200, Reply("20150300", 2, ""), false});
    ASSERT_EQ(check(updater), "ver_ok:checked");
    EXPECT_FALSE(updater.Update());  // no download URL
}

// The update on a worker: a failed hand-over is announced and the caller goes on; a cancelled one
// is not announced; a whole one ends the process. The handler stands for the desktop download.
TEST_F(UpdaterTest, StartUpdateRunsOnAWorkerAnnouncesAFailureAndCanBeCancelled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CUpdater updater;
    // A handler that would succeed is installed first, so the refusal below comes from the missing
    // version and not from a missing handler.
    shell::SetDesktopInstallApk([](const std::string&, shell::InstallApkMonitor*) { return true; });
    EXPECT_FALSE(updater.StartUpdate("upd_failed"));  // no version known yet
    web.script("client_ver", {200, Reply("20150300", 1), false});
    ASSERT_EQ(check(updater), "ver_ok:checked");
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->addCustomEventListener("upd_failed", [this](engine::EventCustom* e) {
        const char* p = static_cast<const char*>(e->getUserData());
        events.push_back(std::string("upd_failed:") + (p ? p : "(null)"));
    });

    // Fails after reporting some progress.
    shell::SetDesktopInstallApk([](const std::string&, shell::InstallApkMonitor* monitor) {
        // The monitor may be null, so it is tested before use, as in the handler further down.
        if (monitor) monitor->OnProgress(10, 40);
        return false;
    });
    events.clear();
    ASSERT_TRUE(updater.StartUpdate("upd_failed"));
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }, 30));
    EXPECT_EQ(events, std::vector<std::string>{std::string("upd_failed:") + CUpdater::kUpdateFailedText});
    // By the time the failure is dispatched the worker already counts as finished, so a listener
    // could start another update.
    EXPECT_FALSE(updater.IsUpdating());
    long long done = 0, total = 0;
    updater.GetUpdateProgress(&done, &total);
    // The last reported progress stays readable after the run has ended.
    EXPECT_EQ(done, 10);
    EXPECT_EQ(total, 40);

    // Runs until cancelled; meanwhile the main thread goes on and sees the progress.
    std::atomic<bool> stopped{false};
    // The handler runs on the worker and holds a reference to a local, so the test waits for the
    // worker to end before going on; the flag is atomic because the main thread reads it.
    shell::SetDesktopInstallApk([&stopped](const std::string&, shell::InstallApkMonitor* monitor) {
        while (monitor && !monitor->IsCancelled()) {
            monitor->OnProgress(5, -1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped = true;
        return false;
    });
    events.clear();
    ASSERT_TRUE(updater.StartUpdate("upd_failed"));
    EXPECT_FALSE(updater.StartUpdate("upd_failed"));  // one at a time
    // The run before left 10 as its progress, so seeing 5 proves that this run's handler is
    // reporting.
    ASSERT_TRUE(PumpUntil([&] {
        updater.GetUpdateProgress(&done, &total);
        return done == 5;
    }));
    EXPECT_EQ(total, -1);
    EXPECT_TRUE(updater.IsUpdating());
    updater.CancelUpdate();
    ASSERT_TRUE(PumpUntil([&] { return !updater.IsUpdating(); }));
    // The handler sets this before it returns, so an ended update implies it; a cancel that merely
    // dropped the worker would leave it false.
    EXPECT_TRUE(stopped);
    // The predicate never holds, so this just runs frames for 0.2 seconds, giving a wrongly queued
    // failure the chance to be dispatched.
    PumpUntil([] { return false; }, 0.2);
    EXPECT_TRUE(events.empty());
    // TearDown removes the three version events and not this one, whose listener also holds this.
    dispatcher->removeCustomEventListeners("upd_failed");

    // A whole hand-over ends the process.
    shell::SetDesktopInstallApk([](const std::string& url, shell::InstallApkMonitor*) {
        std::fprintf(stderr, "saved(%s)\n", url.c_str());
        return true;
    });
    // StartUpdate() returns at once, so the child keeps pumping until the process ends. If it did
    // not end within 30 seconds, the statement would finish and the death test would fail.
    EXPECT_EXIT(
        {
            updater.StartUpdate("upd_failed");
            PumpUntil([] { return false; }, 30);
        },
        ::testing::ExitedWithCode(0), "saved\\(http://dl/c.apk\\)");
    shell::SetDesktopInstallApk(nullptr);
}

}  // namespace
