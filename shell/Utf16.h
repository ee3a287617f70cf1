// Conversion between the host's UTF-16 strings and the UTF-8 texts of the library. JNI's own
// "UTF" calls use modified UTF-8, which writes a character outside the Basic Multilingual Plane as
// two 3-byte surrogates instead of one 4-byte sequence, so the bridge converts itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace shell {

// UTF-16 code units to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* units, size_t count);
// UTF-8 to UTF-16 code units. A byte that does not start a well-formed sequence (overlong forms,
// surrogates and values above U+10FFFF included) becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace shell
