#include "JsonRead.h"

#include <cstring>
#include <limits>

#include "FixedText.h"

namespace account {

namespace {

// NaN gives 0. The limits are tested with >= and <= before the cast, because converting an
// out-of-range double is undefined; the 64-bit maximum itself rounds up to 2^63 as a double.
template <typename T>
T ClampDouble(double d) {
    if (!(d == d)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(d);
}

// A JSON number as a 64-bit integer (doubles truncated, everything saturated).
int64_t NumberToInt64(const JsonValue& v) {
    if (v.IsInt64()) return v.GetInt64();
    // An unsigned value that failed IsInt64 is above the signed maximum, so it saturates.
    if (v.IsUint64()) return std::numeric_limits<int64_t>::max();
    return ClampDouble<int64_t>(v.GetDouble());
}

int32_t Saturate32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

bool ParseJson(rapidjson::Document& doc, const char* text, size_t length) {
    if (!text) return false;
    doc.Parse<rapidjson::kParseIterativeFlag>(text, length);
    return !doc.HasParseError();
}

const JsonValue* Member(const JsonValue* obj, const char* name) {
    if (!obj || !name || !obj->IsObject()) return nullptr;
    auto it = obj->FindMember(name);
    return it == obj->MemberEnd() ? nullptr : &it->value;
}

const JsonValue* ObjectMember(const JsonValue* obj, const char* name) {
    const JsonValue* v = Member(obj, name);
    return v && v->IsObject() ? v : nullptr;
}

const JsonValue* ArrayMember(const JsonValue* obj, const char* name) {
    const JsonValue* v = Member(obj, name);
    return v && v->IsArray() ? v : nullptr;
}

int64_t DecimalTextToInt64(const char* text, size_t length) {
    if (!text) return 0;
    size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate as a negative number so that the minimum is reachable.
    int64_t value = 0;
    const int64_t min = std::numeric_limits<int64_t>::min();
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tests whether value * 10 - digit would pass the minimum, without computing it. With
        // value -922337203685477580, digit 8 gives a bound of -922337203685477580 and is accepted,
        // reaching the minimum exactly; digit 9 gives -922337203685477579 and saturates.
        if (value < (min + digit) / 10) {
            value = min;
            while (i < length && text[i] >= '0' && text[i] <= '9') ++i;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The minimum has no positive counterpart, so negating it would overflow; 9223372036854775808
    // without a minus becomes the maximum.
    return value == min ? std::numeric_limits<int64_t>::max() : -value;
}

int32_t DecimalTextToInt(const char* text, size_t length) {
    return Saturate32(DecimalTextToInt64(text, length));
}

int64_t ReadInt64(const JsonValue* obj, const char* name) {
    const JsonValue* v = Member(obj, name);
    if (!v) return 0;
    if (v->IsNumber()) return NumberToInt64(*v);
    if (v->IsString()) return DecimalTextToInt64(v->GetString(), v->GetStringLength());
    return 0;
}

int32_t ReadInt(const JsonValue* obj, const char* name) { return Saturate32(ReadInt64(obj, name)); }

bool ReadStrictInt(const JsonValue* obj, const char* name, int32_t* out) {
    const JsonValue* v = Member(obj, name);
    if (!v || !out) return false;
    if (v->IsNumber()) {
        // This goes by how the number was parsed: 3.0 is held as a double and is refused too.
        if (!v->IsInt64() && !v->IsUint64()) return false;  // a fraction is not an integer
        *out = Saturate32(NumberToInt64(*v));
        return true;
    }
    if (!v->IsString()) return false;
    const char* s = v->GetString();
    size_t n = v->GetStringLength();
    size_t i = (n > 0 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    // Catches both empty text and a lone sign.
    if (i == n) return false;
    for (size_t j = i; j < n; ++j)
        if (s[j] < '0' || s[j] > '9') return false;
    *out = DecimalTextToInt(s, n);
    return true;
}

void ReadText(const JsonValue* obj, const char* name, char* dst, size_t capacity) {
    const JsonValue* v = Member(obj, name);
    // The text is passed without its length, so an embedded NUL ends it early.
    shell::CopyFixedText(dst, capacity, v && v->IsString() ? v->GetString() : "");
}

// The pointer refers into the JSON value, so it must not be used after the document is destroyed
// or changed.
const char* TextOf(const JsonValue* obj, const char* name) {
    const JsonValue* v = Member(obj, name);
    return v && v->IsString() ? v->GetString() : "";
}

std::string BoundedText(const JsonValue* obj, const char* name, size_t maxBytes) {
    const JsonValue* v = Member(obj, name);
    if (!v || !v->IsString()) return std::string();
    std::string text(v->GetString(), v->GetStringLength());
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);  // the rest would never show in a C text
    if (text.size() <= maxBytes) return text;
    size_t cut = maxBytes;
    // Back over continuation bytes so that no character is cut in half.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

bool ReadReplyRet(const JsonValue& doc, int32_t* ret) {
    if (!doc.IsObject()) return false;
    if (!Member(&doc, "ret")) {
        *ret = 0;  // the web API's rule: a missing "ret" reads as 0
        return true;
    }
    return ReadStrictInt(&doc, "ret", ret);
}

}  // namespace account
