// The device identifier kept in the store and its side copy: which one a start uses, where it is
// written back, and what happens when neither place takes it (a file-size limit standing in for a
// full disk, a folder that is not one).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AtomicFile.h"
#include "DeviceFacts.h"
#include "DeviceIdentity.h"
#include "FixedText.h"
#include "storage/UserDefault.h"

namespace fs = std::filesystem;
using shell::IdentitySource;

namespace {

constexpr const char* kNoFile = "\x01(none)";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return kNoFile;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

class DeviceIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/device_identity_XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        root = tmpl;
        data = root + "/data";
        fs::create_directories(data);
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setDataDirectory(data);
        shell::CopyFixedText(g_deviceuuid, "");
    }
    void TearDown() override {
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setDataDirectory("");
        shell::CopyFixedText(g_deviceuuid, "");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A store holding `id` under "deviceuuid", written and closed as an earlier run would leave it.
    void StoreHolds(const std::string& id) {
        engine::UserDefault::getInstance()->setStringForKey("deviceuuid", id);
        engine::UserDefault::getInstance()->setIntegerForKey("decode", 2);
        engine::UserDefault::destroyInstance();
    }
    std::string StoredId() { return engine::UserDefault::getInstance()->getStringForKey("deviceuuid", kNoFile); }
    std::string SidePath() const { return data + "/" + shell::kSideCopyName; }

    std::string root, data;
};

struct Case {
    const char* name;
    const char* store;  // kNoFile: none; "corrupt": bytes that are no database; else the id it holds
    const char* side;   // kNoFile: none; else the file's content
    const char* given;
    IdentitySource source;
    const char* id;  // handed over and stored in both places afterwards
    bool reset;
    bool sideReplaced;
};

const Case kCases[] = {
    {"first start", kNoFile, kNoFile, "", IdentitySource::Fresh, "fresh-1", false, false},
    {"side copy missing", "id-a", kNoFile, "", IdentitySource::Store, "id-a", false, false},
    {"side copy only", kNoFile, "id-b\n", "", IdentitySource::SideCopy, "id-b", false, false},
    {"side copy without newline", kNoFile, "id-b", "", IdentitySource::SideCopy, "id-b", false, false},
    {"both agree", "id-a", "id-a\n", "", IdentitySource::Store, "id-a", false, false},
    {"they disagree: the store wins", "id-a", "id-b\n", "", IdentitySource::Store, "id-a", false, true},
    {"corrupt store, side copy restores", "corrupt", "id-b\n", "", IdentitySource::SideCopy, "id-b", true, false},
    {"corrupt store, no side copy", "corrupt", kNoFile, "", IdentitySource::Fresh, "fresh-1", true, false},
    {"side copy of two lines is none", kNoFile, "id-b\nid-c\n", "", IdentitySource::Fresh, "fresh-1", false, false},
    {"side copy with a space is none", kNoFile, "id b\n", "", IdentitySource::Fresh, "fresh-1", false, false},
    {"binary side copy is none", kNoFile, "\x7f\x01\x02", "", IdentitySource::Fresh, "fresh-1", false, false},
    {"the host's identifier wins", "id-a", "id-a\n", "given-x", IdentitySource::Given, "given-x", false, true},
};

TEST_F(DeviceIdentityTest, EachStartSettlesOneIdentifierAndStoresItInBothPlaces) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string store = c.store;
        if (store == "corrupt") WriteAll(data + "/UserDefault.sqlite", std::string(8192, '\x5a'));
        else if (store != kNoFile) StoreHolds(store);
        if (std::string(c.side) != kNoFile) WriteAll(SidePath(), c.side);

        const shell::IdentityOutcome out = shell::KeepDeviceIdentity(c.given, "fresh-1");
        EXPECT_EQ(out.source, c.source);
        EXPECT_EQ(out.id, c.id);
        EXPECT_STREQ(g_deviceuuid, c.id);
        EXPECT_TRUE(out.inStore && out.inSideCopy);
        EXPECT_FALSE(out.Unsaved());
        EXPECT_EQ(out.storeReset, c.reset);
        EXPECT_EQ(out.sideCopyReplaced, c.sideReplaced);
        if (c.reset) {
            EXPECT_EQ(ReadAll(out.keptAside), std::string(8192, '\x5a'));
        }

        // What the next start finds, in both places.
        engine::UserDefault::destroyInstance();
        EXPECT_EQ(StoredId(), c.id);
        std::string sideId;
        EXPECT_TRUE(shell::ParseSideCopy(ReadAll(SidePath()), &sideId));
        EXPECT_EQ(sideId, c.id);
        EXPECT_EQ(ReadAll(SidePath() + ".tmp"), kNoFile);
        // Other settings of a sound store are untouched.
        if (store != kNoFile && store != "corrupt") {
            EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("decode"), 2);
        }
        const shell::IdentityOutcome again = shell::KeepDeviceIdentity("", "fresh-2");
        EXPECT_EQ(again.id, c.id);
        EXPECT_FALSE(again.sideCopyReplaced);
    }
}

// A folder that takes no file: a fresh identifier is never handed over, and the outcome says why.
TEST_F(DeviceIdentityTest, AFolderThatTakesNoFileLeavesAFreshIdentifierPendingWithTheReason) {
    WriteAll(root + "/blocker", "a file where the data folder should be");
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setDataDirectory(root + "/blocker/data");
    const shell::IdentityOutcome out = shell::KeepDeviceIdentity("", "fresh-1");
    EXPECT_TRUE(out.Unsaved());
    EXPECT_EQ(out.id, "");
    EXPECT_EQ(out.pendingId, "fresh-1");
    EXPECT_STREQ(g_deviceuuid, "");
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("deviceuuid", "none"), "none");
    EXPECT_EQ(out.folder, root + "/blocker/data");
    EXPECT_NE(shell::IdentityFailureReason(out).find("Not a directory"), std::string::npos) << shell::IdentityFailureReason(out);
    EXPECT_TRUE(shell::CurrentIdentity().Unsaved());

    // The host's own identifier is not lost with the folder: it comes again with every start.
    const shell::IdentityOutcome given = shell::KeepDeviceIdentity("given-x", "fresh-2");
    EXPECT_FALSE(given.Unsaved());
    EXPECT_FALSE(given.Saved());
    EXPECT_STREQ(g_deviceuuid, "given-x");
}

// The report of a child run under a file-size limit of 0 (what a full disk does to writes).
struct FullDiskReport {
    int unsavedAtFirst = -1;
    int reasonSaysTooLarge = -1;
    int handedOverAtFirst = -1;
    int savedAfterRetry = -1;
};

TEST_F(DeviceIdentityTest, AFullDiskAtFirstStartIsReportedAndARetryStoresTheSameIdentifier) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t hard = limit.rlim_max;
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FullDiskReport r;
        shell::IdentityOutcome out = shell::KeepDeviceIdentity("", "fresh-1");
        r.unsavedAtFirst = out.Unsaved();
        r.reasonSaysTooLarge = shell::IdentityFailureReason(out).find("File too large") != std::string::npos;
        r.handedOverAtFirst = g_deviceuuid[0] != '\0';
        limit.rlim_cur = hard;  // the user freed some space
        ::setrlimit(RLIMIT_FSIZE, &limit);
        out = shell::RetryKeepDeviceIdentity();
        r.savedAfterRetry = out.inStore && out.inSideCopy && out.id == "fresh-1" && std::string(g_deviceuuid) == "fresh-1";
        engine::UserDefault::destroyInstance();
        ssize_t n = ::write(fds[1], &r, sizeof r);
        ::_exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    ::close(fds[1]);
    FullDiskReport r;
    const ssize_t n = ::read(fds[0], &r, sizeof r);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof r));
    EXPECT_EQ(r.unsavedAtFirst, 1);
    EXPECT_EQ(r.reasonSaysTooLarge, 1);
    EXPECT_EQ(r.handedOverAtFirst, 0);
    EXPECT_EQ(r.savedAfterRetry, 1);
    // What the retry stored lasts.
    EXPECT_EQ(StoredId(), "fresh-1");
    EXPECT_EQ(ReadAll(SidePath()), "fresh-1\n");
}

TEST(AtomicFileTest, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
    char tmpl[] = "/tmp/atomic_file_XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::string path = std::string(tmpl) + "/f";
    std::string error;
    ASSERT_TRUE(shell::WriteFileAtomically(path, "old\n", &error)) << error;
    // The temporary name taken by a folder: the write fails and the file keeps its content.
    fs::create_directories(path + ".tmp/x");
    EXPECT_FALSE(shell::WriteFileAtomically(path, "new\n", &error));
    EXPECT_NE(error, "");
    EXPECT_EQ(ReadAll(path), "old\n");
    fs::remove_all(path + ".tmp");
    ASSERT_TRUE(shell::WriteFileAtomically(path, "new\n", &error)) << error;
    EXPECT_EQ(ReadAll(path), "new\n");
    EXPECT_EQ(ReadAll(path + ".tmp"), kNoFile);

    std::string content;
    EXPECT_TRUE(shell::ReadSmallFile(path, 4, &content));
    EXPECT_EQ(content, "new\n");
    EXPECT_FALSE(shell::ReadSmallFile(path, 3, &content));  // larger than the bound
    EXPECT_FALSE(shell::ReadSmallFile(path + ".missing", 4, &content));
    fs::remove_all(tmpl);
}

}  // namespace
