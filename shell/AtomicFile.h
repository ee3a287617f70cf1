// Small files that are either wholly written or not at all: a reader finds the old content or the
// new one, never a torn mix, also after a crash or a power cut in the middle of the write.
#pragma once

#include <string>

namespace shell {

// Writes `content` to `path` through a temporary file beside it, flushed to the disk, then renamed
// over `path`, and the folder flushed so that the rename lasts. False with the reason in words
// (the system's own, e.g. "No space left on device") when any step fails; `path` is then as it
// was and no temporary file is left.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error = nullptr);

// Reads at most `maxBytes` of `path`. False when it cannot be read or is larger than that.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* content, std::string* error = nullptr);

}  // namespace shell
