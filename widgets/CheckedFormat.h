// Layout texts that carry a printf-style format ("%d", "%s - %s"): the screen keeps the layout's
// own string as the format and fills it from that each time. The values go in only when the
// format holds exactly the conversions the caller supplies, in kind and number; otherwise the
// values are shown without the format. So neither a layout typo nor a server text (a "%" in a
// game name) can make the formatting read values that were never passed.
#pragma once
#include <initializer_list>
#include <string>

struct FormatValue {
    enum class Kind { Int, Text };
    Kind kind;
    long long number = 0;
    std::string text;

    FormatValue(int v) : kind(Kind::Int), number(v) {}
    FormatValue(long long v) : kind(Kind::Int), number(v) {}
    FormatValue(const char* s) : kind(Kind::Text), text(s ? s : "") {}
    FormatValue(const std::string& s) : kind(Kind::Text), text(s) {}
};

// True when `format`'s conversions are exactly `kinds`, in order. Integer conversions: d i u x X o;
// text: s; flags "-+ #0", a width and a precision of at most three digits each, and the length
// modifiers h hh l ll z j t are allowed; "%%" is a literal percent. Anything else ("*", "%n", "%f",
// a lone "%" at the end) does not match.
bool FormatMatches(const std::string& format, std::initializer_list<FormatValue::Kind> kinds);

// `format` with its conversions filled by `values`; when they do not match, the non-empty values
// joined by one space.
std::string CheckedFormat(const std::string& format, std::initializer_list<FormatValue> values);
