#include "storage/UserDefault.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <climits>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "TempDir.h"

using engine::UserDefault;

namespace {

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // folder of its own.
        ASSERT_FALSE(dir.path().empty());
        // An instance left open would still use its earlier file, so it is closed before the
        // folder is changed. The store itself is opened later, by the test's first getInstance().
        UserDefault::destroyInstance();
        UserDefault::setDataDirectory(dir / "data");
    }
    void TearDown() override {
        UserDefault::destroyInstance();
        UserDefault::setDataDirectory("");
    }
    // Closes and opens the store again, as a new start of the app would.
    UserDefault* restart() {
        // Pointers obtained before this call are dead afterwards, so tests assign the returned
        // pointer back to ud.
        UserDefault::destroyInstance();
        return UserDefault::getInstance();
    }
    // Overwrites the start of the open store's file, as a broken disk or another writer would.
    void corruptFile() {
        // Opening for both reading and writing keeps the existing content, where writing alone
        // would truncate the file. Bytes past the overwritten part stay as they were.
        std::fstream f(UserDefault::getFilePath(), std::ios::in | std::ios::out | std::ios::binary);
        // A fatal assertion leaves this helper only; the calling test goes on.
        ASSERT_TRUE(f.is_open());
        // 512 bytes cover the whole 100-byte header of an SQLite file, including the text that
        // identifies the format.
        std::string junk(512, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }

    // Names of the files set aside in the data folder, sorted.
    std::vector<std::string> keptAside() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "data", ec)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("UserDefault.sqlite.corrupt-", 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testutil::TempDir dir;
};

TEST_F(UserDefaultTest, MissingKeysReadAsTheirDefaults) {
    UserDefault* ud = UserDefault::getInstance();
    EXPECT_EQ(UserDefault::getFilePath(), dir / "data/UserDefault.sqlite");
    EXPECT_EQ(ud->getStringForKey("deviceuuid"), "");
    EXPECT_EQ(ud->getStringForKey("deviceuuid", "fallback"), "fallback");
    EXPECT_EQ(ud->getIntegerForKey("decode"), 0);
    EXPECT_EQ(ud->getIntegerForKey("decode", -7), -7);
    EXPECT_FALSE(ud->getBoolForKey("onlycontrol"));
    EXPECT_TRUE(ud->getBoolForKey("onlycontrol", true));
    // A null key reads like a missing one and gives back the default.
    EXPECT_EQ(ud->getStringForKey(nullptr, "d"), "d");
    ud->setStringForKey(nullptr, "ignored");  // must not crash
}

TEST_F(UserDefaultTest, ValuesOfEachTypeSurviveARestart) {
    UserDefault* ud = UserDefault::getInstance();
    ud->setStringForKey("deviceuuid", "3f2a-\xe4\xb8\xad-uuid");
    ud->setStringForKey("empty", "");
    // The explicit length of 3 keeps the embedded null; built from the literal alone, the string
    // would end after "a".
    ud->setStringForKey("nul", std::string("a\0b", 3));
    ud->setIntegerForKey("decode", 2);
    ud->setIntegerForKey("min", INT_MIN);
    ud->setIntegerForKey("max", INT_MAX);
    ud->setBoolForKey("onlycontrol", true);
    ud->setBoolForKey("off", false);
    ud->setIntegerForKey("changed", 1);
    ud->setIntegerForKey("changed", 5);  // a later write replaces the earlier one
    ud->setStringForKey("gone", "x");
    ud->deleteValueForKey("gone");

    ud = restart();
    EXPECT_EQ(ud->getStringForKey("deviceuuid"), "3f2a-\xe4\xb8\xad-uuid");
    EXPECT_EQ(ud->getStringForKey("empty", "default"), "");  // stored empty is not missing
    EXPECT_EQ(ud->getStringForKey("nul"), std::string("a\0b", 3));
    EXPECT_EQ(ud->getIntegerForKey("decode"), 2);
    EXPECT_EQ(ud->getIntegerForKey("min"), INT_MIN);
    EXPECT_EQ(ud->getIntegerForKey("max"), INT_MAX);
    EXPECT_TRUE(ud->getBoolForKey("onlycontrol"));
    // The default is the opposite of the stored value, so a lost entry would read as true and be
    // noticed.
    EXPECT_FALSE(ud->getBoolForKey("off", true));
    EXPECT_EQ(ud->getIntegerForKey("changed"), 5);
    EXPECT_EQ(ud->getStringForKey("gone", "absent"), "absent");
    EXPECT_EQ(ud->getResetCount(), 0);
}

TEST_F(UserDefaultTest, NumbersAndTextDoNotReadAsEachOther) {
    UserDefault* ud = UserDefault::getInstance();
    ud->setStringForKey("text", "12");
    ud->setIntegerForKey("number", 12);
    ud->setBoolForKey("flag", true);
    // The stored text is "12", but it is not converted: the caller's default of -1 comes back.
    EXPECT_EQ(ud->getIntegerForKey("text", -1), -1);
    // Asking with both defaults shows that the result is the default itself and not some reading
    // of the text as a bool.
    EXPECT_TRUE(ud->getBoolForKey("text", true));
    EXPECT_FALSE(ud->getBoolForKey("text", false));
    EXPECT_EQ(ud->getStringForKey("number", "d"), "d");
    // Integers and bools share their storage.
    EXPECT_TRUE(ud->getBoolForKey("number"));
    EXPECT_EQ(ud->getIntegerForKey("flag"), 1);
}

TEST_F(UserDefaultTest, KeysAreDataNotSql) {
    UserDefault* ud = UserDefault::getInstance();
    ud->setStringForKey("keep", "kept");
    // The quote and bracket would end a string literal and a value list if the key were pasted
    // into a statement. The table has to survive, and the key has to read back unchanged.
    const char* nasty = "x'); DROP TABLE kv; --";
    ud->setStringForKey(nasty, "v' OR '1'='1");
    ud = restart();
    EXPECT_EQ(ud->getStringForKey(nasty), "v' OR '1'='1");
    EXPECT_EQ(ud->getStringForKey("keep"), "kept");
    // "x" is the part before the quote. An entry under it would mean that the key had been cut
    // there.
    EXPECT_EQ(ud->getStringForKey("x"), "");
}

// Another process (here: another connection) holds the file's write lock for longer than the busy
// time-out: every attempt of the write fails, it is reported, and nothing stored is lost.
TEST_F(UserDefaultTest, AWriteThatFindsTheStoreBusyFailsAndKeepsItsData) {
    UserDefault* ud = UserDefault::getInstance();
    ASSERT_TRUE(ud->setStringForKey("deviceuuid", "kept-uuid"));
    ASSERT_TRUE(ud->setIntegerForKey("decode", 2));
    // A short time-out keeps the test quick, since each of the three refused operations below may
    // wait for the lock.
    ud->setBusyTimeoutMs(20);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(UserDefault::getFilePath().c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps other connections from writing until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(ud->setIntegerForKey("decode", 1));
    EXPECT_FALSE(ud->setStringForKey("protocol", "tcp"));
    EXPECT_FALSE(ud->deleteValueForKey("deviceuuid"));
    // A busy file must not be treated as a corrupt one, because a reset would throw away the
    // stored values.
    EXPECT_EQ(ud->getResetCount(), 0);
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // These reads come after the lock is released, so they show the stored state: decode is still
    // 2, not the refused 1, and deviceuuid was not deleted.
    EXPECT_EQ(ud->getStringForKey("deviceuuid"), "kept-uuid");
    EXPECT_EQ(ud->getIntegerForKey("decode"), 2);
    EXPECT_EQ(ud->getStringForKey("protocol", "none"), "none");
    // Free again: writes go through, and everything survives a restart.
    EXPECT_TRUE(ud->setStringForKey("protocol", "udp"));
    ud = restart();
    EXPECT_EQ(ud->getStringForKey("deviceuuid"), "kept-uuid");
    EXPECT_EQ(ud->getIntegerForKey("decode"), 2);
    EXPECT_EQ(ud->getStringForKey("protocol"), "udp");
    EXPECT_EQ(ud->getResetCount(), 0);
}

// A store another process holds locked while this one opens is not taken for corrupt: it is used
// once the lock is gone.
TEST_F(UserDefaultTest, AStoreBusyAtOpenIsUsedWhenFreeAndNeverReset) {
    UserDefault* ud = UserDefault::getInstance();
    ASSERT_TRUE(ud->setStringForKey("deviceuuid", "kept-uuid"));
    // The store is closed so that the next getInstance() has to open the file while the other
    // connection holds it.
    UserDefault::destroyInstance();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(UserDefault::getFilePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ud = UserDefault::getInstance();
    // The time-out can only be set on an existing instance, so it does not apply to anything
    // getInstance() itself did.
    ud->setBusyTimeoutMs(20);
    // While the lock is held the value cannot be read and the default is returned, so a default
    // does not prove that a key is missing.
    EXPECT_EQ(ud->getStringForKey("deviceuuid", "busy"), "busy");
    EXPECT_FALSE(ud->setStringForKey("deviceuuid", "other"));
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Read through the same instance, without a restart: the store recovers by itself once the
    // lock is gone. The value is also not "other", whose write was reported as failed.
    EXPECT_EQ(ud->getStringForKey("deviceuuid"), "kept-uuid");
    EXPECT_EQ(ud->getResetCount(), 0);
}

// A file broken under the open store: the write is reported as failed and the file is left for
// the check at the next open, which finds it corrupt, sets it aside and starts an empty store.
TEST_F(UserDefaultTest, ABrokenFileFailsTheWriteAndIsResetOnlyByTheCheckAtOpen) {
    UserDefault* ud = UserDefault::getInstance();
    ud->setStringForKey("deviceuuid", "old");
    ud->setIntegerForKey("decode", 3);

    corruptFile();
    EXPECT_FALSE(ud->setStringForKey("protocol", "udp"));
    EXPECT_NE(ud->getLastError(), "");
    EXPECT_EQ(ud->getResetCount(), 0);
    const std::string broken = testutil::readFile(UserDefault::getFilePath());
    EXPECT_NE(broken.find(std::string(64, '\x5a')), std::string::npos);

    ud = restart();
    EXPECT_EQ(ud->getResetCount(), 1);
    EXPECT_TRUE(ud->isPersistent());
    // The damaged file is kept, byte for byte, under a dated name beside the new store.
    ASSERT_EQ(keptAside().size(), 1u);
    EXPECT_EQ(ud->getKeptAsidePath(), dir / ("data/" + keptAside()[0]));
    EXPECT_EQ(testutil::readFile(ud->getKeptAsidePath()), broken);
    std::string content = testutil::readFile(UserDefault::getFilePath());
    EXPECT_EQ(content.compare(0, 15, "SQLite format 3"), 0);
    EXPECT_EQ(content.find(std::string(64, '\x5a')), std::string::npos);
    EXPECT_EQ(ud->getStringForKey("deviceuuid"), "");
    EXPECT_EQ(ud->getStringForKey("protocol"), "");

    // The store persists again from there.
    ASSERT_TRUE(ud->setStringForKey("afterwards", "yes"));
    ud = restart();
    EXPECT_EQ(ud->getStringForKey("afterwards"), "yes");
    EXPECT_EQ(ud->getResetCount(), 0);
}

TEST_F(UserDefaultTest, UnreadableFileAtStartIsSetAsideForAnEmptyStore) {
    const std::string junk = std::string(4096, '\x01') + "not a database";
    testutil::writeFile(dir / "data/UserDefault.sqlite", junk);
    UserDefault* ud = UserDefault::getInstance();
    EXPECT_EQ(ud->getResetCount(), 1);
    ASSERT_NE(ud->getKeptAsidePath(), "");
    EXPECT_EQ(testutil::readFile(ud->getKeptAsidePath()), junk);
    EXPECT_EQ(ud->getStringForKey("deviceuuid", "none"), "none");
    ud->setStringForKey("deviceuuid", "fresh");
    ud = restart();
    EXPECT_EQ(ud->getStringForKey("deviceuuid"), "fresh");
}

// Each start that finds the store corrupt sets it aside; the newest few stay, older ones go.
TEST_F(UserDefaultTest, OnlyTheNewestCorruptFilesAreKept) {
    std::vector<std::string> contents;
    for (int i = 0; i < UserDefault::kKeptAside + 2; ++i) {
        UserDefault::destroyInstance();
        contents.push_back(std::string(4096, static_cast<char>('a' + i)));
        testutil::writeFile(dir / "data/UserDefault.sqlite", contents.back());
        ASSERT_EQ(UserDefault::getInstance()->getResetCount(), 1);
    }
    std::vector<std::string> names = keptAside();
    ASSERT_EQ(names.size(), static_cast<size_t>(UserDefault::kKeptAside));
    // Two in the same second get distinct names; what stays are the last ones, in order.
    for (int i = 0; i < UserDefault::kKeptAside; ++i) {
        std::string kept = testutil::readFile(dir / ("data/" + names[i]));
        EXPECT_EQ(kept, contents[contents.size() - UserDefault::kKeptAside + i]) << names[i];
    }
}

TEST_F(UserDefaultTest, UnusableFolderStillGivesAWorkingStoreForTheRun) {
    testutil::writeFile(dir / "blocker", "a file where the data folder should be");
    UserDefault::setDataDirectory(dir / "blocker/data");
    UserDefault* ud = UserDefault::getInstance();
    EXPECT_FALSE(ud->isPersistent());
    EXPECT_NE(ud->getLastError(), "");
    ud->setStringForKey("deviceuuid", "this run only");
    EXPECT_EQ(ud->getStringForKey("deviceuuid"), "this run only");
    ud = restart();
    EXPECT_EQ(ud->getStringForKey("deviceuuid", "none"), "none");
}

TEST_F(UserDefaultTest, ConcurrentWritersAndReadersLoseNothing) {
    UserDefault* ud = UserDefault::getInstance();
    constexpr int kThreads = 4, kKeys = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([ud, t] {
            for (int i = 0; i < kKeys; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                // Each thread writes keys and values of its own: thread 3 at step 49 stores 3049
                // under "k3_49". A lost or mixed-up write among the 200 can then be named exactly.
                ud->setIntegerForKey(key.c_str(), t * 1000 + i);
                // The result is not checked here; the call makes reads overlap with the writes of
                // the other threads.
                ud->getIntegerForKey(key.c_str());
            }
        });
    }
    // All threads must be done before restart(), which destroys the instance they use through ud.
    for (auto& th : threads) th.join();
    ud = restart();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            // The written values start at 0, so -1 can only mean a missing entry.
            ASSERT_EQ(ud->getIntegerForKey(key.c_str(), -1), t * 1000 + i) << key;
        }
    EXPECT_EQ(ud->getResetCount(), 0);
}

}  // namespace
