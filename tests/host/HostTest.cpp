// The desktop host: its command line, the device facts it hands over, and the desktop InstallApk.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "DataFolderLock.h"
#include "InstallApkTask.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "DesktopHost.h"
#include "DeviceFacts.h"
#include "FixedText.h"
#include "HostOptions.h"
#include "storage/UserDefault.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder that lives as long as the object. Removal goes through an error code because
// a destructor must not throw; the path stays empty if the folder could not be made.
struct Folder {
    Folder() {
        char tmpl[] = "/tmp/host_test_XXXXXX";
        if (::mkdtemp(tmpl)) path = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

TEST(HostOptionsTest, ParsesTheCommandLine) {
    const char* argv[] = {"arena-client", "--api", "http://127.0.0.1:1/api", "--analytics=http://h/collect",
                          "--data", "/d", "--device-id", "id-1", "--res", "/r", "--headless", "--script", "s.txt",
                          "--client-package", "http://p/c.apk"};
    host::HostOptions o;
    std::string error;
    // 15 is the number of entries in argv, the program's name included. The list mixes both ways
    // of giving a value, as the next argument and after "=".
    ASSERT_TRUE(host::ParseHostOptions(15, argv, &o, &error)) << error;
    EXPECT_EQ(o.clientPackage, "http://p/c.apk");
    EXPECT_EQ(o.api, "http://127.0.0.1:1/api");
    EXPECT_EQ(o.analytics, "http://h/collect");
    EXPECT_EQ(o.data, "/d");
    EXPECT_EQ(o.deviceId, "id-1");
    EXPECT_EQ(o.res, "/r");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "s.txt");

    // A value missing at the end of the line, an option that does not exist, and one that merely
    // begins like --api: the name has to match as a whole, not by its prefix.
    struct Bad {
        std::vector<const char*> args;
        const char* error;
    } bad[] = {{{"arena-client", "--api"}, "--api needs a value"},
               {{"arena-client", "--window"}, "unknown option: --window"},
               {{"arena-client", "--apix=1"}, "unknown option: --apix=1"}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(host::ParseHostOptions(static_cast<int>(b.args.size()), b.args.data(), &o, &error));
        EXPECT_EQ(error, b.error);
    }
}

TEST(HostFactsTest, LanguageAndIdentifierForms) {
    // The encoding after the dot and the modifier after "@" are dropped, the underscore becomes a
    // hyphen and the letters turn lower case. "C" and an empty locale name no language, so they
    // give en-us.
    EXPECT_EQ(host::LanguageFromLocale("en_GB.UTF-8"), "en-gb");
    EXPECT_EQ(host::LanguageFromLocale("zh_CN@pinyin"), "zh-cn");
    EXPECT_EQ(host::LanguageFromLocale("C"), "en-us");
    EXPECT_EQ(host::LanguageFromLocale(""), "en-us");
    std::set<std::string> seen;
    // The form of a random (version 4) UUID: the third group starts with 4, and the fourth with 8,
    // 9, a or b.
    std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (int i = 0; i < 50; ++i) {
        std::string id = host::NewDeviceUuid();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(HostFactsTest, TheIdentifierComesFromTheFlagTheStoreOrIsNew) {
    Folder data;
    // The store is a single shared instance, so any earlier one is dropped before the directory
    // changes; the next getInstance then works on this test's folder.
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setDataDirectory(data.path);
    host::HostOptions o;
    o.headless = true;
    host::HandOverDeviceFacts(o);
    std::string created = g_deviceuuid;
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(created.size(), 36u);
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("deviceuuid"), created);
    EXPECT_EQ(std::string(g_useragent).rfind("ZarnoArena/1.0 (", 0), 0u);
    EXPECT_STREQ(g_screenresolusion, "1280x720");
    EXPECT_GT(std::strlen(g_userlanguage), 0u);

    // Emptying the global first means the second hand-over cannot simply find the identifier left
    // there by the first; it has to deal with the stored one.
    shell::CopyFixedText(g_deviceuuid, "");
    host::HandOverDeviceFacts(o);  // the stored one is kept, no new one made
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("deviceuuid"), created);

    // The flag wins over the stored identifier and also replaces it in the store, so later starts
    // without the flag would find it there.
    o.deviceId = "from-flag";
    host::HandOverDeviceFacts(o);
    EXPECT_STREQ(g_deviceuuid, "from-flag");
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("deviceuuid"), "from-flag");
    // Dropped before the folder goes: data is destroyed at the end of the test, after this line.
    engine::UserDefault::destroyInstance();
}

TEST(HostFactsTest, ResourceRootIsTheFolderHoldingRes) {
    Folder root;
    fs::create_directories(root.path + "/res/string");
    std::ofstream(root.path + "/res/string/strings.xml") << "<r/>";
    host::HostOptions o;
    o.res = root.path;
    EXPECT_EQ(host::FindResourceRoot(o), root.path);
    // The option may name the res folder itself or the folder holding it; both give the holding
    // folder.
    o.res = root.path + "/res";
    EXPECT_EQ(host::FindResourceRoot(o), root.path);
    o.res.clear();
    EXPECT_FALSE(host::FindResourceRoot(o).empty());  // found from the build without flags
    o.data = "/x";
    EXPECT_EQ(host::FindDataFolder(o), "/x");
}

// Two clients on one data folder: the second is told so and stops before it opens the store, so the
// first one's values stay as they were.
TEST(DataFolderLockTest, ASecondClientOnTheFolderSaysSoAndLeavesTheStoreAlone) {
    Folder data;
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setDataDirectory(data.path);
    // The first client's value is written and the instance closed again, so that the later check
    // reads what the folder holds and not a value still in memory.
    ASSERT_TRUE(engine::UserDefault::getInstance()->setStringForKey("deviceuuid", "first-client"));
    engine::UserDefault::destroyInstance();

    // Held by pointer so that the test can end the first client halfway through by destroying its
    // lock.
    auto first = std::make_unique<host::DataFolderLock>();
    std::string error;
    ASSERT_TRUE(first->Acquire(data.path, &error)) << error;
    host::DataFolderLock second;
    // Both locks live in one process here, so the lock has to keep out a second object as well as
    // a second process.
    EXPECT_FALSE(second.Acquire(data.path, &error));
    EXPECT_NE(error.find("another arena-client is already running with the data folder " + data.path),
              std::string::npos)
        << error;

    host::HostOptions o;
    o.data = data.path;
    o.headless = true;
    // 3 is the host's exit status for a folder already in use. The first lock is still held, so
    // the run ends there and the stored identifier below is unchanged.
    EXPECT_EQ(host::RunDesktopHost(o), 3);
    engine::UserDefault::setDataDirectory(data.path);
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("deviceuuid"), "first-client");
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setDataDirectory("");

    // Once the first client is gone the folder is free again.
    first.reset();
    // The object that was refused earlier takes the lock now: a failed Acquire leaves it usable
    // for another try.
    EXPECT_TRUE(second.Acquire(data.path, &error)) << error;
}

class InstallApkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Serves the same small body for any name under /pkg/, except missing.apk, which gets a
        // 404.
        server.Get(R"(/pkg/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            if (req.matches[1] == "missing.apk") {
                res.status = 404;
                return;
            }
            res.set_content("PK-package-bytes", "application/octet-stream");
        });
        // Binding comes before the thread starts, so the port the system picked is known when a
        // test builds its first address.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        // stop makes listen_after_bind return, which lets the join finish. The thread must be
        // joined before the fixture is destroyed, because destroying a joinable std::thread ends
        // the program.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
    httplib::Server server;
    int port = 0;
    std::thread thread;
    Folder data;
};

TEST_F(InstallApkTest, SavesThePackageIntoTheDataFolderOnly) {
    std::string saved;
    // The query is not part of the saved name: "/pkg/arena-2.apk?x=1" is stored as arena-2.apk.
    ASSERT_TRUE(host::DesktopInstallApk(data.path, url("/pkg/arena-2.apk?x=1"), &saved));
    EXPECT_EQ(saved, data.path + "/downloads/arena-2.apk");
    std::ifstream in(saved);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "PK-package-bytes");
    EXPECT_EQ(fs::status(saved).permissions() & fs::perms::owner_exec, fs::perms::none);  // never made runnable

    // A name that tries to leave the folder stays inside it.
    ASSERT_TRUE(host::DesktopInstallApk(data.path, url("/pkg/..%2F..%2Fevil.sh"), &saved));
    // Only the parent folder is checked, which leaves the installer free to choose the name it
    // makes out of the encoded slashes.
    EXPECT_EQ(fs::path(saved).parent_path(), fs::path(data.path + "/downloads"));

    EXPECT_FALSE(host::DesktopInstallApk(data.path, url("/pkg/missing.apk")));
    // A refused download leaves neither the final name nor the partial ".part" file behind.
    EXPECT_FALSE(fs::exists(data.path + "/downloads/missing.apk"));
    EXPECT_FALSE(fs::exists(data.path + "/downloads/missing.apk.part"));
    EXPECT_FALSE(host::DesktopInstallApk(data.path, "file:///etc/passwd"));
    EXPECT_TRUE(host::DesktopInstallApk(data.path, ""));  // nothing to fetch
}

// The hand-over tells its monitor where the package went, or why it did not arrive, in words the
// screens show.
struct Heard : shell::InstallApkMonitor {
    // Progress is ignored and nothing is ever cancelled, so a download heard by this monitor ends
    // only as saved or failed.
    void OnProgress(long long, long long) override {}
    bool IsCancelled() const override { return false; }
    void OnSaved(const std::string& path) override { saved = path; }
    void OnFailed(const std::string& why) override { failure = why; }
    // Both start empty, so an empty text after the call means that the matching callback did not
    // come with one.
    std::string saved, failure;
};

TEST_F(InstallApkTest, TheMonitorHearsWhereThePackageWentOrWhyItFailed) {
    struct Case {
        const char* what;
        std::string url;
        bool ok;
        // The parts leave out the first letter ("onnect", "rotocol"), so they match whether the
        // message writes the word with a capital or not.
        const char* failureHas;  // a part of the reason
    };
    const Case cases[] = {
        {"saved", url("/pkg/zarno-client.apk"), true, ""},
        {"refused by the server", url("/pkg/missing.apk"), false, "404"},
        {"nobody listens", "http://127.0.0.1:1/pkg/a.apk", false, "onnect"},
        {"not a web address", "file:///etc/passwd", false, "rotocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        // No place for the saved path is passed, so the monitor is the only way the test learns of
        // it. A new Heard for each case keeps one case's texts out of the next.
        EXPECT_EQ(host::DesktopInstallApk(data.path, c.url, nullptr, &heard), c.ok);
        if (c.ok) {
            EXPECT_EQ(heard.saved, data.path + "/downloads/zarno-client.apk");
            EXPECT_TRUE(heard.failure.empty());
            EXPECT_TRUE(fs::exists(heard.saved));
        } else {
            EXPECT_TRUE(heard.saved.empty());
            EXPECT_NE(heard.failure.find(c.failureHas), std::string::npos) << heard.failure;
        }
    }
    // A folder that cannot be written says which.
    const std::string blocked = data.path + "/blocked";
    // A plain file in the data folder's place stops the downloads folder from being made, and the
    // reason must name that path.
    std::ofstream(blocked) << "a file where the data folder should be";
    Heard heard;
    EXPECT_FALSE(host::DesktopInstallApk(blocked, url("/pkg/zarno-client.apk"), nullptr, &heard));
    EXPECT_NE(heard.failure.find(blocked), std::string::npos) << heard.failure;
}

// The update package fetched on a worker from a slow local server: progress with the total, Back's
// cancel, a stall, and the package kept when it arrives whole.
class PackageDownloadTest : public ::testing::Test {
protected:
    // 65536 bytes: the first 32768 go out as one piece, the other half as eight pieces of 4096.
    static constexpr size_t kSize = 64 * 1024;
    void SetUp() override {
        // Half the package at once, then the rest in pieces once the gate opens; "stall" never
        // sends the rest.
        server.Get(R"(/pkg/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            const bool stall = req.matches[1] == "stall.apk";
            res.set_content_provider(kSize, "application/octet-stream",
                                     [this, stall](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= kSize / 2) {
                    std::unique_lock<std::mutex> lock(mutex);
                    // Each wait lasts at most 50 ms, so the provider keeps returning to the server
                    // and does not block one call for the whole pause. For "stall.apk" the open
                    // gate is not enough; only the end of the test wakes it.
                    if (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return ending || (open && !stall); }))
                        return true;  // nothing sent this time: the client sees a pause
                    // Returning false breaks off the transfer, so a download still waiting at the
                    // end of a test does not hold up the server's stop.
                    if (ending) return false;
                }
                // The offset alone decides the size of the piece: 32768 at offset 0, then 4096
                // each time. The minimum below keeps a piece from running past the announced
                // length.
                const std::string piece(offset < kSize / 2 ? kSize / 2 : 4096, 'P');
                return sink.write(piece.data(), std::min(piece.size(), kSize - offset));
            });
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Gives the server's thread up to about five seconds to reach its accept loop before a
        // test begins.
        for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // This hook is global and captures the fixture, so TearDown has to take it out again
        // before the fixture is destroyed.
        shell::SetDesktopInstallApk([this](const std::string& u, shell::InstallApkMonitor* monitor) {
            return host::DesktopInstallApk(data.path, u, nullptr, monitor);
        });
    }
    void TearDown() override {
        shell::SetDesktopInstallApk(nullptr);
        // The limit is also global; one test lowers it to a second, and the next test must not
        // inherit that.
        host::SetPackageStallSeconds(host::kDefaultPackageStallSeconds);
        {
            // The flag changes under the mutex the provider waits with, so the wake-up cannot fall
            // between its check and its sleep. It has to come before stop and join, since the
            // provider runs on the server's side.
            std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        cv.notify_all();
        server.stop();
        thread.join();
    }
    void openGate() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    // Runs the main thread's queue until pred holds (generous limit); true when it held.
    static bool PumpUntil(const std::function<bool()>& pred) {
        // The task's outcome arrives through the scheduler's main-thread queue, so a test that
        // only slept would never see it. The condition is checked before the time, and the 60
        // seconds only bound a test that hangs.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            engine::Director::getInstance()->getScheduler()->runFunctionsInMainThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::string url(const std::string& name) { return "http://127.0.0.1:" + std::to_string(port) + "/pkg/" + name; }
    bool downloadsEmpty() {
        std::error_code ec;
        // A downloads folder that was never made counts as empty. A leftover partial file makes
        // this false just as a whole package does.
        return !fs::exists(data.path + "/downloads") || fs::is_empty(data.path + "/downloads", ec);
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;    // guarded by mutex
    bool ending = false;  // guarded by mutex
    Folder data;
    shell::InstallApkTask task;
    // Every outcome is appended, so comparing the whole list with a single entry also shows that
    // the callback came exactly once.
    std::vector<shell::InstallApkTask::Outcome> outcomes;  // main thread
};

TEST_F(PackageDownloadTest, ProgressShowsTheSizeDoneAndTheTotalAndTheWholePackageIsKept) {
    ASSERT_TRUE(task.Start(url("arena-3.apk"), [this](shell::InstallApkTask::Outcome o) { outcomes.push_back(o); }));
    // Refused while the first download runs; it must not disturb that one, whose outcome is
    // checked below.
    EXPECT_FALSE(task.Start(url("arena-3.apk"), nullptr));  // one at a time
    // The gate is still closed, so the count reaches 32768 and stays there. That holds the task in
    // the middle of its download while the next lines look at it.
    ASSERT_TRUE(PumpUntil([&] { return task.Done() >= long(kSize / 2); }));
    EXPECT_EQ(task.Total(), long(kSize));
    EXPECT_TRUE(task.IsRunning());
    EXPECT_TRUE(outcomes.empty());
    openGate();
    ASSERT_TRUE(PumpUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<shell::InstallApkTask::Outcome>{shell::InstallApkTask::Outcome::Installed});
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(task.Done(), long(kSize));
    EXPECT_EQ(fs::file_size(data.path + "/downloads/arena-3.apk"), kSize);
}

TEST_F(PackageDownloadTest, CancelStopsTheDownloadAndLeavesNothingBehind) {
    ASSERT_TRUE(task.Start(url("arena-3.apk"), [this](shell::InstallApkTask::Outcome o) { outcomes.push_back(o); }));
    // The gate is never opened in this test, so the package cannot arrive whole and the cancel is
    // what ends the download. It must be reported as Cancelled, not as Failed.
    ASSERT_TRUE(PumpUntil([&] { return task.Done() >= long(kSize / 2); }));
    task.Cancel();
    ASSERT_TRUE(PumpUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<shell::InstallApkTask::Outcome>{shell::InstallApkTask::Outcome::Cancelled});
    EXPECT_FALSE(task.IsRunning());
    EXPECT_TRUE(downloadsEmpty());
}

TEST_F(PackageDownloadTest, AStalledDownloadFails) {
    // One second without data is enough to fail here. The server sends the first half and then
    // nothing, while keeping the connection open.
    host::SetPackageStallSeconds(1);
    ASSERT_TRUE(task.Start(url("stall.apk"), [this](shell::InstallApkTask::Outcome o) { outcomes.push_back(o); }));
    ASSERT_TRUE(PumpUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<shell::InstallApkTask::Outcome>{shell::InstallApkTask::Outcome::Failed});
    // The count of bytes received stays readable after the failure, although the partial file
    // itself is gone.
    EXPECT_GE(task.Done(), long(kSize / 2));
    EXPECT_TRUE(downloadsEmpty());
}

}  // namespace
