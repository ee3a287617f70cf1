// The fuzz targets' one check: a broken expectation stops the run like a crash, so that libFuzzer
// keeps the input.
#pragma once

namespace fuzz {

[[noreturn]] inline void Fail() { __builtin_trap(); }
inline void Check(bool condition) {
    if (!condition) Fail();
}

}  // namespace fuzz
