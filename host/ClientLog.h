// The client's log file, so that a user can attach the last runs to a report: everything the
// process writes to stderr (its own lines, SDL's, the libraries') goes on to stderr and into
// <data>/logs/arena-client-YYYYMMDD-HHMMSS-PID.log as well. Each run's file is bounded
// (kMaxLogBytes; past that, a line says so and the rest goes to stderr only) and only the last
// kKeptRuns files are kept.
//
// The copy is made by a small child process forked at start: it outlives a crash of the client
// long enough to write its last lines, and ends when the client's stderr closes (at the client's
// exit, however it ends).
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace host {

constexpr size_t kMaxLogBytes = 4u * 1024 * 1024;
constexpr size_t kKeptRuns = 5;

// "arena-client-20270104-215030-0001234.log" (local time, the process id).
std::string LogFileName(std::time_t started, int pid);
// A file of the logs folder and when it was last written (any clock that orders the runs).
struct LogEntry {
    std::string name;
    long long written = 0;
};
// The files to remove so that, with the run about to start, `keep` runs remain: the least recently
// written of ours (the name breaks ties); names that are not ours are never touched.
std::vector<std::string> LogsToRemove(std::vector<LogEntry> entries, size_t keep);

// Copies `in` to `out` and, up to `cap` bytes (then a closing note), to `file` until `in` ends.
// A failing `out` (stderr closed) does not stop the copy to the file. Returns the bytes read.
size_t CopyLog(int in, int out, int file, size_t cap);

// Must run before any thread starts (it forks). Makes <dataFolder>/logs, removes old runs, opens
// this run's file and puts the copying process behind stderr. False with a reason, stderr
// unchanged, when the folder or the file cannot be made. *path: the run's log file.
bool StartClientLog(const std::string& dataFolder, std::string* path, std::string* error);

}  // namespace host
