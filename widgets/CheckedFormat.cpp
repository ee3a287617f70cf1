/*
 * Fills a printf-style format from typed values after checking that the format asks for the same
 * number and kinds of values. Parse splits the format into conversions, and CheckedFormat compares
 * them with the values, then alternates between copying literal text and printing one conversion.
 * A format that does not match is not handed to snprintf; the values are joined with spaces
 * instead. FormatMatches makes the same test from the kinds alone.
 */
#include "CheckedFormat.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kMaxDigits = 3;  // a width or precision beyond 999 is no layout's intent

struct Conversion {
    size_t begin = 0, end = 0;  // the conversion's characters in the format
    std::string spec;           // flags, width and precision, without '%' or length modifiers
    char type = 0;
};

bool IsIntType(char c) { return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o'; }

// The conversions of `format` in order; false when one of them is not one this helper fills.
bool Parse(const std::string& format, std::vector<Conversion>* out) {
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        Conversion c;
        c.begin = i++;
        if (i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::string("-+ #0").find(format[i]) != std::string::npos) c.spec += format[i++];
        // The first pass reads the width, the second a dot and the precision, so "%-5.2d" gives
        // the spec "-5.2". A '*' is not consumed here and fails the type test below, since it
        // would need an argument of its own.
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (i >= format.size() || format[i] != '.') break;
                c.spec += format[i++];
            }
            int digits = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                if (++digits > kMaxDigits) return false;
                c.spec += format[i++];
            }
        }
        while (i < format.size() && std::string("hlzjt").find(format[i]) != std::string::npos) ++i;
        // Refuses a format that ends inside a conversion, such as "50%". Length modifiers were
        // skipped without being stored, because the caller of Print supplies the one that fits the
        // value.
        if (i >= format.size()) return false;
        c.type = format[i];
        if (!IsIntType(c.type) && c.type != 's') return false;
        c.end = i + 1;
        out->push_back(c);
    }
    return true;
}

// The type must agree with the value's kind, as snprintf cannot check it; CheckedFormat has
// compared them before it calls this.
std::string Print(const std::string& spec, const std::string& type, const FormatValue& value) {
    const std::string f = "%" + spec + type;
    char buffer[1024];
    int n = value.kind == FormatValue::Kind::Int ? std::snprintf(buffer, sizeof buffer, f.c_str(), value.number)
                                                 : std::snprintf(buffer, sizeof buffer, f.c_str(), value.text.c_str());
    if (n < 0) return std::string();
    // The count n leaves out the terminator: 1023 characters still fit the buffer, while 1024 take
    // a second pass into a string of 1025, whose last place is cut off again.
    if (size_t(n) < sizeof buffer) return std::string(buffer, size_t(n));
    std::string big(size_t(n) + 1, '\0');
    if (value.kind == FormatValue::Kind::Int) std::snprintf(&big[0], big.size(), f.c_str(), value.number);
    else std::snprintf(&big[0], big.size(), f.c_str(), value.text.c_str());
    big.resize(size_t(n));
    return big;
}

// "%%" in the literal parts becomes "%".
void AppendLiteral(std::string* out, const std::string& format, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        out->push_back(format[i]);
        if (format[i] == '%' && i + 1 < end && format[i + 1] == '%') ++i;
    }
}

}  // namespace

bool FormatMatches(const std::string& format, std::initializer_list<FormatValue::Kind> kinds) {
    std::vector<Conversion> conversions;
    if (!Parse(format, &conversions) || conversions.size() != kinds.size()) return false;
    size_t k = 0;
    for (FormatValue::Kind kind : kinds) {
        const bool isInt = IsIntType(conversions[k++].type);
        if (isInt != (kind == FormatValue::Kind::Int)) return false;
    }
    return true;
}

std::string CheckedFormat(const std::string& format, std::initializer_list<FormatValue> values) {
    std::vector<Conversion> conversions;
    bool match = Parse(format, &conversions) && conversions.size() == values.size();
    // Starts only when the counts are equal, which keeps both indexes in range.
    for (size_t k = 0; match && k < conversions.size(); ++k)
        match = IsIntType(conversions[k].type) == (values.begin()[k].kind == FormatValue::Kind::Int);
    std::string out;
    if (!match) {
        for (const FormatValue& v : values) {
            const std::string shown = v.kind == FormatValue::Kind::Int ? std::to_string(v.number) : v.text;
            // Empty texts are left out so that no double space appears: 3, an empty text and "win"
            // give "3 win".
            if (shown.empty()) continue;
            if (!out.empty()) out += ' ';
            out += shown;
        }
        return out;
    }
    // Marks the end of the last conversion handled. For "%s: %03d" with "HP" and 7, the loop
    // prints "HP", copies ": ", then prints 7 through "%03lld", which gives "HP: 007".
    size_t at = 0;
    for (size_t k = 0; k < conversions.size(); ++k) {
        const Conversion& c = conversions[k];
        AppendLiteral(&out, format, at, c.begin);
        const FormatValue& v = values.begin()[k];
        out += Print(c.spec, v.kind == FormatValue::Kind::Int ? std::string("ll") + c.type : "s", v);
        at = c.end;
    }
    // Copies what follows the last conversion. Without conversions this is the whole format, in
    // which "%%" still becomes "%".
    AppendLiteral(&out, format, at, format.size());
    return out;
}
