/*
 * Writes time-stamped lines to one optional file, shared by all threads under g_logMutex.
 * logLine() holds the mutex for the whole line, so lines do not mix, and does nothing while no
 * file is open. FFmpeg's messages join the same path through a callback.
 */
#include "Log.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace sim {

namespace {
std::mutex g_logMutex;     // guards g_logFile
FILE* g_logFile = nullptr;
}  // namespace

bool logOpen(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // The old file is closed first, so a failed open leaves logging off.
    if (g_logFile) std::fclose(g_logFile);
    g_logFile = nullptr;
    if (path.empty()) return true;
    g_logFile = std::fopen(path.c_str(), "a");
    return g_logFile != nullptr;
}

void logClose() { logOpen(std::string()); }

void logLine(const char* fmt, ...) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!g_logFile) return;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part below one second: 12345 ms gives 345. The time of day itself is in
    // UTC.
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::fprintf(g_logFile, "%02d:%02d:%02d.%03d ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(g_logFile, fmt, ap);
    va_end(ap);
    std::fputc('\n', g_logFile);
    std::fflush(g_logFile);
}

}  // namespace sim

namespace sim {

namespace {
void ffmpegToLog(void* avcl, int level, const char* fmt, va_list vl) {
    // FFmpeg's levels grow as messages matter less, so larger values are dropped.
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line(avcl, level, fmt, vl, line, sizeof line, &prefix);
    // Trailing line ends go, because logLine() adds its own.
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n) logLine("ffmpeg: %s", line);
}
}  // namespace

void logCaptureFfmpeg() { av_log_set_callback(ffmpegToLog); }

}  // namespace sim
