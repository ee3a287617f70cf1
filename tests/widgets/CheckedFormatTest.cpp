// The checked format of layout texts: values go in only where the format asks for exactly them.
#include <gtest/gtest.h>

#include "CheckedFormat.h"

namespace {

using K = FormatValue::Kind;

TEST(CheckedFormat, FillsFormatsThatHoldExactlyTheValues) {
    struct Row {
        const char* format;
        std::initializer_list<FormatValue> values;
        const char* shown;
    };
    const Row rows[] = {
        {"Arenas of %s", {"Street Brawl"}, "Arenas of Street Brawl"},
        {"%d viewers", {120}, "120 viewers"},
        {"%s - %s", {"10:00", "23:59"}, "10:00 - 23:59"},
        {"%s%s%s", {"a@b.c", "|", "123"}, "a@b.c|123"},
        {"100%% fun, %d coins", {7}, "100% fun, 7 coins"},
        {"%05d|%-4s|%x", {42, "ab", 255}, "00042|ab  |ff"},
        {"%ld and %lld", {1, -2}, "1 and -2"},
        {"no conversions", {}, "no conversions"},
        {"%.3s", {"abcdef"}, "abc"},
    };
    for (const Row& r : rows) EXPECT_EQ(CheckedFormat(r.format, r.values), r.shown) << r.format;
}

TEST(CheckedFormat, ShowsTheValuesAloneWhenTheFormatDoesNotMatch) {
    struct Row {
        const char* format;
        std::initializer_list<FormatValue> values;
        const char* shown;
    };
    const Row rows[] = {
        // A game name that carries conversions of its own, used as the format again.
        {"100% %s %n", {"Kart"}, "Kart"},
        {"Street %s Brawl %d", {"X"}, "X"},           // too many conversions
        {"%d", {1, 2}, "1 2"},                        // too few
        {"%d coins", {"ten"}, "ten"},                 // wrong kind
        {"%s", {5}, "5"},
        {"%*d", {3}, "3"},                            // a width read from the values
        {"%f", {1}, "1"},
        {"%p", {"x"}, "x"},
        {"50%", {9}, "9"},                            // a lone percent at the end
        {"%9999d", {1}, "1"},                         // an absurd width
        {"%d", {"", "123"}, "123"},                  // empty values are skipped in the fallback
        {"", {"a", "b"}, "a b"},
    };
    for (const Row& r : rows) EXPECT_EQ(CheckedFormat(r.format, r.values), r.shown) << r.format;
}

TEST(CheckedFormat, MatchesKindsAndCount) {
    EXPECT_TRUE(FormatMatches("%s - %s", {K::Text, K::Text}));
    EXPECT_TRUE(FormatMatches("%% only", {}));
    EXPECT_FALSE(FormatMatches("%s - %d", {K::Text, K::Text}));
    EXPECT_FALSE(FormatMatches("%s", {}));
    EXPECT_FALSE(FormatMatches("%n", {K::Int}));
}

TEST(CheckedFormat, LongValuesAreNotCut) {
    const std::string longText(3000, 'a');
    EXPECT_EQ(CheckedFormat("[%s]", {longText}), "[" + longText + "]");
}

}  // namespace
