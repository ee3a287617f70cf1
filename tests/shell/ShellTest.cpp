// The string table reader and the native bridge's device facts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BuildSettings.h"
#include "TempDir.h"
#include "DeviceFacts.h"
#include "FixedText.h"
#include "NativeBridge.h"
#include "XMLParser.h"
#include "app/FileUtils.h"
#include "storage/UserDefault.h"


namespace {

// Checks how XML string tables are read and how device facts land in global variables. The parser
// tests write a small table to a temporary folder, point the shared file search path at it and
// look entries up by key; the same reader then loads the real string resources. The device test
// calls the setters and reads the globals back. Search paths and device globals outlive a single
// test, so the order of steps matters.
shell::XMLParser* Parse(const std::string& xml) {
    // One folder serves every call, and each call overwrites the same table.xml.
    static testutil::TempDir folder;
    testutil::writeFile(folder / "t/table.xml", xml);
    engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
    return shell::XMLParser::parseWithFile("table.xml", "t/");
}

TEST(XMLParserTest, StringElementsBecomeEntries) {
    shell::XMLParser* p = Parse(
        "<resources>\n"
        "  <string>dropped: no key yet</string>\n"
        "  <string name=\"a\">first</string>\n"
        "  <string>goes to a</string>\n"
        "  <string name=\"blank\"> \t\n </string>\n"
        "  <string name=\"padded\">  x y \n</string>\n"
        "  <string name=\"amp\">Tom &amp; Jerry &lt;3</string>\n"
        "  <string name=\"dup\">old</string><string name=\"dup\">new</string>\n"
        "  <string lang=\"en\" name=\"second\">attribute order</string>\n"
        "  <string name=\"last\">x</string><other name=\"o\">other elements keep the key</other>\n"
        "</resources>");
    ASSERT_NE(p, nullptr);
    // An unnamed string falls under the last key seen and replaces its text, so "first" is gone.
    EXPECT_STREQ(p->getString("a"), "goes to a");
    // Text made only of whitespace creates no entry, while the next check shows that spaces around
    // real text are kept.
    EXPECT_EQ(p->getString("blank"), nullptr);
    EXPECT_STREQ(p->getString("padded"), "  x y \n");
    // The escaped characters must not split the text: later text for a key replaces the earlier,
    // so a value stored piece by piece would lose its start.
    EXPECT_STREQ(p->getString("amp"), "Tom & Jerry <3");
    EXPECT_STREQ(p->getString("dup"), "new");
    // A name attribute sets the key only on string elements, so this text replaces the "x" of
    // "last" instead.
    EXPECT_EQ(p->getString("o"), nullptr);
    EXPECT_STREQ(p->getString("last"), "other elements keep the key");
    EXPECT_STREQ(p->getString("second"), "attribute order");
    EXPECT_EQ(p->getString(nullptr), nullptr);
    EXPECT_EQ(Parse("<resources><string name=\"a\">x</resources>"), nullptr);  // not well-formed
    // With the folder off the search path the file is not found, which gives null just like
    // malformed XML.
    engine::FileUtils::getInstance()->setSearchPaths({});
    EXPECT_EQ(shell::XMLParser::parseWithFile("table.xml", "t/"), nullptr);
    // Comes last because clearing the pool may free the parsers; p must not be used after it.
    engine::AutoreleasePool::getInstance()->clear();
}

TEST(StringTableTest, EveryKeyHasAText) {
    engine::FileUtils::getInstance()->setResourceRoot(ARENA_SOURCE_RES_DIR "/..");
    engine::FileUtils::getInstance()->setSearchPaths({"res"});
    std::vector<std::string> keys = {
        "exit_dialog_title", "exit_dialog_content", "look_forward_title", "look_forward", "game_disenable",
        "modify_dialog_title", "modify_dialog_content", "region_is_full_lab", "free", "region_is_close",
        "arena_disenable", "arena_timeout", "region_is_full", "user_profile", "decode_title", "auto_decode",
        "android_decode", "self_decode", "networking_protocol", "tcp_protocol", "udp_protocol", "spitslot_tip",
        "connals_fail", "login_timeout", "setnickname_timeout", "gamelist_timeout", "arenalist_timeout",
        "arenarules_timeout", "gamerank_timeout", "login_fail", "update_timeout", "arenabattle_networkbad"};
    for (int i = 0; i < 12; ++i) keys.push_back("spitslot_" + std::to_string(i));
    shell::XMLParser* table = shell::XMLParser::parseWithFile("strings.xml", "string/");
    ASSERT_NE(table, nullptr);
    for (const std::string& key : keys) {
        const char* text = table->getString(key.c_str());
        ASSERT_NE(text, nullptr) << key;
        EXPECT_GT(std::strlen(text), 0u) << key;
        EXPECT_EQ(shell::LocalizedString(key.c_str()), text);
    }
    // An unknown key gives empty text here, whereas getString returns null.
    EXPECT_EQ(shell::LocalizedString("no_such_key"), "");
    engine::AutoreleasePool::getInstance()->clear();
}

// The initial values must be read before the setters below change them.
TEST(DeviceFactsTest, InitialValuesSizesAndCuts) {
    EXPECT_STREQ(g_clienttype, "android");
    EXPECT_EQ(sizeof g_deviceuuid, 260u);
    EXPECT_EQ(sizeof g_screenresolusion, 32u);
    EXPECT_EQ(sizeof g_userlanguage, 85u);
    EXPECT_EQ(g_samplerate, 44100);
    EXPECT_EQ(g_sampleframes, 4096);
    EXPECT_EQ(g_videosurface, nullptr);

    // 100 characters into an 85-byte buffer leave 84 and the terminator; the 32-byte one below
    // keeps 31 of 40 the same way.
    shell::setUserLanguage(std::string(100, 'l').c_str());
    EXPECT_EQ(std::string(g_userlanguage), std::string(84, 'l'));
    shell::setScreenResolusion(std::string(40, '9').c_str());
    EXPECT_EQ(std::strlen(g_screenresolusion), 31u);
    shell::setUserAgent("Mozilla/5.0 (X11)");
    EXPECT_STREQ(g_useragent, "Mozilla/5.0 (X11)");
    shell::setUserAgent(nullptr);
    EXPECT_STREQ(g_useragent, "");
    shell::setAudioConfig(48000, 960);
    EXPECT_EQ(g_samplerate, 48000);
    EXPECT_EQ(g_sampleframes, 960);
    // Only the address matters: it serves as an opaque handle and is compared, not read through.
    int surface = 0;
    shell::setVideoSurface(reinterpret_cast<platform::VideoSurface*>(&surface));
    EXPECT_EQ(g_videosurface, &surface);
    EXPECT_EQ(static_cast<void*>(g_nativewindow), static_cast<void*>(&surface));
    // Also keeps the globals from pointing at the local variable once the test returns.
    shell::setVideoSurface(nullptr);
    EXPECT_EQ(g_nativewindow, nullptr);
}

}  // namespace
