// The fuzz targets' one check: a broken expectation says where and stops the run like a crash, so
// that libFuzzer keeps the input.
#pragma once

#include <cstdio>

namespace fuzz {

[[noreturn]] inline void Fail(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    std::fprintf(stderr, "fuzz: check failed at %s:%d\n", file, line);
    __builtin_trap();
}
inline void Check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (!condition) Fail(file, line);
}

}  // namespace fuzz
