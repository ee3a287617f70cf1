/*
 * Checks how file names are turned into paths, and how files are read, written and removed,
 * against a small tree in a temporary folder. A relative name is tried in the search paths in
 * order and then in the resource root; relative search paths are themselves taken from that root.
 * FileUtils is a singleton, so the fixture destroys it before and after a test to keep roots and
 * paths from carrying over.
 */
#include "app/FileUtils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempDir.h"

using engine::FileUtils;

namespace {

// A resource root with two folders that both hold "x.txt"; only "b" holds "y.txt".
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        // Must come before getInstance(), as a pointer fetched earlier would refer to the
        // destroyed object.
        FileUtils::destroyInstance();
        fu = FileUtils::getInstance();
        testutil::writeFile(dir / "res/a/x.txt", "a-x");
        testutil::writeFile(dir / "res/b/x.txt", "b-x");
        testutil::writeFile(dir / "res/b/y.txt", "b-y");
        testutil::writeFile(dir / "res/top.txt", "top");
        testutil::writeFile(dir / "res/string/strings.xml", "<r/>");
        testutil::writeFile(dir / "elsewhere/z.txt", "z");
        fu->setResourceRoot(dir / "res");
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    testutil::TempDir dir;
    FileUtils* fu = nullptr;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderThenTheRoot) {
    fu->addSearchPath("a");
    fu->addSearchPath("b");
    fu->addSearchPath(dir / "elsewhere");  // absolute: not resolved against the root
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"x.txt", dir / "res/a/x.txt"},          // first search path wins
        {"y.txt", dir / "res/b/y.txt"},          // later search path
        {"z.txt", dir / "elsewhere/z.txt"},      // absolute search path
        {"top.txt", dir / "res/top.txt"},        // the root itself comes last
        {"string/strings.xml", dir / "res/string/strings.xml"},
        {"missing.txt", ""},
        {"a", ""},                               // a folder is not a file
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fu->fullPathForFilename(c.name), c.expected) << c.name;

    fu->addSearchPath("b", true);  // a path already present is not added again
    EXPECT_EQ(fu->getSearchPaths().size(), 3u);
    // Replaces the whole list, including the absolute folder added earlier.
    fu->setSearchPaths({"b", "a"});
    EXPECT_EQ(fu->fullPathForFilename("x.txt"), dir / "res/b/x.txt");
    fu->addSearchPath("a", true);  // already present: order unchanged
    EXPECT_EQ(fu->fullPathForFilename("x.txt"), dir / "res/b/x.txt");
    fu->setSearchPaths({"b"});
    // This time "a" is new, so it really goes to the front: the list becomes a, b and "x.txt" is
    // found in a.
    fu->addSearchPath("a", true);
    EXPECT_EQ(fu->fullPathForFilename("x.txt"), dir / "res/a/x.txt");

    EXPECT_TRUE(fu->isFileExist("y.txt"));
    EXPECT_FALSE(fu->isFileExist("missing.txt"));
    // An absolute name skips the search: "elsewhere" is no longer in the list, yet the file is
    // found.
    EXPECT_EQ(fu->fullPathForFilename(dir / "elsewhere/z.txt"), dir / "elsewhere/z.txt");
    EXPECT_EQ(fu->fullPathForFilename(dir / "elsewhere/none.txt"), "");
}

TEST_F(FileUtilsTest, RelativeSearchPathsFollowTheRoot) {
    fu->addSearchPath("b");
    // Finding the file once before the root changes also shows that an earlier result is not
    // reused after the change.
    EXPECT_EQ(fu->getStringFromFile("y.txt"), "b-y");
    // Search paths are kept as given and joined to the root at lookup time, so changing the root
    // moves them all.
    fu->setResourceRoot(dir / "elsewhere");  // "b" now means elsewhere/b, which does not exist
    EXPECT_EQ(fu->fullPathForFilename("y.txt"), "");
    // The new root itself is searched as well, after the paths that lead nowhere.
    EXPECT_EQ(fu->getStringFromFile("z.txt"), "z");
}

TEST_F(FileUtilsTest, PathRelativeToAnotherFile) {
    // The base is cut after its last slash and the file name appended: "ui/layouts/main.csb"
    // leaves "ui/layouts/", giving "ui/layouts/b.png". A base without a slash adds nothing, and an
    // absolute file is returned unchanged. This works on the text alone; most of these files do
    // not exist.
    struct Case {
        const char* file;
        const char* base;
        const char* expected;
    } cases[] = {
        {"strings.xml", "string/", "string/strings.xml"},
        {"version.xml", "version/", "version/version.xml"},
        {"b.png", "ui/layouts/main.csb", "ui/layouts/b.png"},
        {"b.png", "main.csb", "b.png"},
        {"b.png", "", "b.png"},
        {"/abs/b.png", "ui/main.csb", "/abs/b.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(fu->fullPathFromRelativeFile(c.file, c.base), c.expected) << c.file << " " << c.base;
    // The joined path is still relative and goes through the normal search, which finds it under
    // the root.
    EXPECT_EQ(fu->getStringFromFile(fu->fullPathFromRelativeFile("strings.xml", "string/")), "<r/>");
}

TEST_F(FileUtilsTest, ReadsAreWholeAndBounded) {
    // The length is passed explicitly because the first byte is zero, where a plain C string would
    // end. The read must likewise not stop there.
    testutil::writeFile(dir / "res/bin.dat", std::string("\x00\xff\x01", 3));
    testutil::writeFile(dir / "res/empty.txt", "");
    std::vector<unsigned char> data;
    EXPECT_TRUE(fu->readFile("bin.dat", data));
    EXPECT_EQ(data, (std::vector<unsigned char>{0x00, 0xff, 0x01}));
    // The vector still holds three bytes from the read above. Reading an empty file is a success
    // and has to clear them.
    EXPECT_TRUE(fu->readFile("empty.txt", data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(fu->readFile("missing.txt", data));

    // A sparse file one byte over the cap: refused without reading it.
    std::string big = dir / "res/big.dat";
    testutil::writeFile(big, "");
    // Extending the empty file by truncate gives it the size without writing the data, so the test
    // stays quick however large the cap is.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(FileUtils::kMaxReadSize) + 1), 0);
    EXPECT_FALSE(fu->readFile("big.dat", data));
    EXPECT_TRUE(data.empty());
    // The convenience readers must obey the same cap as readFile, and they report the refusal as
    // empty data.
    EXPECT_TRUE(fu->getDataFromFile("big.dat").empty());
    EXPECT_EQ(fu->getStringFromFile("big.dat"), "");
}

TEST_F(FileUtilsTest, WritesCreateFoldersAndReplaceWholeFiles) {
    fu->setWritablePath(dir / "data");
    // The missing slash is added, so callers can append a file name directly, as the next line
    // does.
    EXPECT_EQ(fu->getWritablePath(), dir / "data/");
    std::string path = fu->getWritablePath() + "downloads/deep/pkg.bin";
    // None of the parent folders exist yet; the write has to create them.
    ASSERT_TRUE(fu->writeStringToFile(path, "first version"));
    // The second text is shorter on purpose: overwriting in place without cutting the file would
    // leave the tail of "first version" behind.
    ASSERT_TRUE(fu->writeStringToFile(path, "second"));
    EXPECT_EQ(testutil::readFile(path), "second");
    // No ".part" file may remain beside the finished one.
    EXPECT_FALSE(fu->isFileExist(path + ".part"));
    EXPECT_TRUE(fu->isDirectoryExist(dir / "data/downloads/deep"));
    EXPECT_TRUE(fu->createDirectory(dir / "data/a/b/c"));
    EXPECT_TRUE(fu->createDirectory(dir / "data/a/b/c"));  // existing is fine
    EXPECT_FALSE(fu->createDirectory(path + "/sub"));       // a file is in the way
    // A path ending in a slash names a folder, so there is no file to write.
    EXPECT_FALSE(fu->writeStringToFile(dir / "data/", "x"));
    EXPECT_TRUE(fu->removeFile(path));
    EXPECT_FALSE(fu->isFileExist(path));
    fu->setWritablePath("");
    EXPECT_EQ(fu->getWritablePath(), "./");
}

}  // namespace
