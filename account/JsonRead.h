// Reading members of untrusted JSON: every member is type-checked before it is read, so no reply,
// however malformed, can assert or crash.
//
// Integers accept a JSON integer or decimal text (converted like atoi: leading blanks, a sign,
// digits, anything after them ignored; out-of-range values saturate). An absent member, null or
// another kind reads 0. Texts read empty unless the member is a string, and are cut to the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <rapidjson/document.h>

namespace account {

using JsonValue = rapidjson::Value;

// Parses text (NUL-terminated, at most length bytes) into doc. False when it is not JSON. Nesting
// is parsed without recursion, so a deeply nested body cannot exhaust the stack.
bool ParseJson(rapidjson::Document& doc, const char* text, size_t length);

// The member `name` of obj, or null when obj is not an object or has no such member.
const JsonValue* Member(const JsonValue* obj, const char* name);
// The member as an object / array, or null when absent or of another kind.
const JsonValue* ObjectMember(const JsonValue* obj, const char* name);
const JsonValue* ArrayMember(const JsonValue* obj, const char* name);

int32_t ReadInt(const JsonValue* obj, const char* name);
int64_t ReadInt64(const JsonValue* obj, const char* name);
// True and *out set when the member is a JSON integer or decimal text (an optional sign and at
// least one digit, nothing else); false, *out untouched, otherwise.
bool ReadStrictInt(const JsonValue* obj, const char* name, int32_t* out);
// Copies the member's text into dst[capacity] (empty unless it is a string).
void ReadText(const JsonValue* obj, const char* name, char* dst, size_t capacity);
template <size_t N>
void ReadText(const JsonValue* obj, const char* name, char (&dst)[N]) {
    ReadText(obj, name, dst, N);
}
// The member's text, or "" unless it is a string.
const char* TextOf(const JsonValue* obj, const char* name);

// The member's text cut to at most maxBytes, at a character boundary when it is UTF-8 ("" unless
// it is a string): a server's message for a dialog or a tip, however long the server made it.
std::string BoundedText(const JsonValue* obj, const char* name, size_t maxBytes);
// A reply of the web API proper: an object whose "ret" is an integer or decimal text, or missing
// (read as 0). A body that parses as some other JSON value (null, an array, a number), or whose
// "ret" is there but no number (an array, a word), is no answer at all: false.
bool ReadReplyRet(const JsonValue& doc, int32_t* ret);
// How long a server's message may be when it reaches the user.
constexpr size_t kMaxServerMessageBytes = 512;

// The atoi-like conversion of a text, saturating at the 32-bit range.
int32_t DecimalTextToInt(const char* text, size_t length);
int64_t DecimalTextToInt64(const char* text, size_t length);

}  // namespace account
