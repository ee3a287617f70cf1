// The simulator's log: one line per event, into a file given by flag (nothing when none is given).
#pragma once

#include <cstdarg>
#include <string>

namespace sim {

// Opens (appends to) the log file; an empty path turns logging off. False when it cannot be opened.
bool logOpen(const std::string& path);
void logClose();
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Sends FFmpeg's own messages (warnings and worse) to the log instead of standard error.
void logCaptureFfmpeg();

}  // namespace sim
