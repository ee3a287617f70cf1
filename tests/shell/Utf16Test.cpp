// The bridge's own UTF-16 <-> UTF-8 conversion, both ways and with malformed input.
#include "Utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16Test, WellFormedTextRoundTrips) {
    struct Case {
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"abc 1/2", "abc 1/2"},
        {u"\u00e9", "\xC3\xA9"},
        {u"\u20ac", "\xE2\x82\xAC"},
        {u"\U0001F3AE", "\xF0\x9F\x8E\xAE"},  // one 4-byte sequence, not two 3-byte surrogates
        {u"x\U0010FFFFy", "x\xF4\x8F\xBF\xBFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::Utf16ToUtf8(c.units.data(), c.units.size()), c.utf8);
        EXPECT_EQ(shell::Utf8ToUtf16(c.utf8), c.units);
    }
}

TEST(Utf16Test, MalformedInputBecomesTheReplacementCharacter) {
    const char16_t lone[] = {u'a', 0xD83C, u'b', 0xDFAE};
    EXPECT_EQ(shell::Utf16ToUtf8(lone, 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(shell::Utf16ToUtf8(nullptr, 3), "");
    struct Case {
        std::string utf8;
        std::u16string units;
    } cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"ok\xE2\x82", u"ok\uFFFD\uFFFD"},        // cut short
        {"\x80z", u"\uFFFDz"},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::Utf8ToUtf16(c.utf8), c.units) << c.utf8;
}

}  // namespace
