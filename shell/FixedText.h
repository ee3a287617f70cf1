// Copying into the fixed-size text buffers of the device facts and the shared records.
#pragma once

#include <cstddef>
#include <cstring>

namespace shell {

// Copies src into dst[capacity], cutting it to capacity - 1 bytes and always terminating it. A null
// src gives the empty text. A cut may split a multi-byte UTF-8 character; readers treat the buffer
// as bytes.
inline void CopyFixedText(char* dst, size_t capacity, const char* src) {
    if (!dst || capacity == 0) return;
    size_t n = 0;
    if (src) {
        while (n + 1 < capacity && src[n] != '\0') ++n;
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

template <size_t N>
inline void CopyFixedText(char (&dst)[N], const char* src) {
    CopyFixedText(dst, N, src);
}

}  // namespace shell
