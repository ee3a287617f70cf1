/*
 * Puts a copying child process between the client's stderr and the old one, so that the output
 * also lands in a bounded file for each run. StartClientLog prunes old files, opens the new one,
 * makes a pipe and forks; the child runs CopyLog from the pipe until it ends, while the parent
 * makes the pipe's write end its stderr. The order matters: pruning counts on the new file not
 * being there yet, and the fork must come before the redirect so that the child still has the
 * original stderr.
 */
#include "ClientLog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace host {

namespace {

constexpr const char* kPrefix = "arena-client-";
constexpr const char* kSuffix = ".log";

// The length must exceed prefix and suffix together, so "arena-client-.log", with nothing between
// them, does not count.
bool IsOurs(const std::string& name) {
    const size_t p = std::strlen(kPrefix), s = std::strlen(kSuffix);
    return name.size() > p + s && name.compare(0, p, kPrefix) == 0 && name.compare(name.size() - s, s, kSuffix) == 0;
}

// Writes all of [data, data+n) unless the descriptor fails.
bool WriteAll(int fd, const char* data, size_t n) {
    // A write may take only part of the data, so the loop moves on by what was taken and repeats a
    // call that a signal interrupted.
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

std::string LogFileName(std::time_t started, int pid) {
    std::tm local{};
    localtime_r(&started, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char id[16];
    std::snprintf(id, sizeof id, "%07d", pid);
    return std::string(kPrefix) + stamp + "-" + id + kSuffix;
}

std::vector<std::string> LogsToRemove(std::vector<LogEntry> entries, size_t keep) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const LogEntry& e) { return !IsOurs(e.name); }),
                  entries.end());
    std::sort(entries.begin(), entries.end(), [](const LogEntry& a, const LogEntry& b) {
        return a.written != b.written ? a.written < b.written : a.name < b.name;
    });
    // The run about to start takes one of the places.
    const size_t kept = keep > 0 ? keep - 1 : 0;
    std::vector<std::string> out;
    // With keep = 5 and seven files of ours, kept is 4 and the three oldest go, leaving five once
    // the new file exists. Adding kept to i, rather than subtracting it from the size, avoids an
    // unsigned underflow when there are fewer files. A keep of 0 or 1 removes all of ours.
    for (size_t i = 0; i + kept < entries.size(); ++i) out.push_back(entries[i].name);
    return out;
}

// Each output is given up separately after its first failure, but reading goes on until the input
// ends or fails: if it stopped, the pipe would fill and block the client's writes to stderr.
size_t CopyLog(int in, int out, int file, size_t cap) {
    char buffer[4096];
    size_t total = 0, filed = 0;
    bool outOk = out >= 0, fileOk = file >= 0, capped = false;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += size_t(n);
        if (outOk) outOk = WriteAll(out, buffer, size_t(n));
        if (fileOk && !capped) {
            const size_t room = cap - filed;
            const size_t take = std::min(room, size_t(n));
            fileOk = WriteAll(file, buffer, take);
            filed += take;
            // With cap 10 and reads of 8 and 5 bytes, the second read files 2 and then the note.
            // Output of exactly cap bytes gets no note, as nothing was cut; the note itself comes
            // on top of the cap.
            if (take < size_t(n)) {
                capped = true;
                char note[96];
                const int len = std::snprintf(note, sizeof note, "\n[the log stops here: %zu bytes, its bound]\n", cap);
                if (fileOk && len > 0) WriteAll(file, note, size_t(len));
            }
        }
    }
    return total;
}

bool StartClientLog(const std::string& dataFolder, std::string* path, std::string* error) {
    std::error_code ec;
    const fs::path folder = fs::path(dataFolder) / "logs";
    fs::create_directories(folder, ec);
    if (ec) {
        if (error) *error = "cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    std::vector<LogEntry> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        const auto written = e.last_write_time(ec);
        entries.push_back({e.path().filename().string(), ec ? 0LL : static_cast<long long>(written.time_since_epoch().count())});
    }
    for (const std::string& old : LogsToRemove(entries, kKeptRuns)) fs::remove(folder / old, ec);

    const fs::path file = folder / LogFileName(std::time(nullptr), int(::getpid()));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error) *error = std::string("no pipe for the log: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Sends anything still buffered to the old stderr, ahead of the fork and the redirect.
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        if (error) *error = std::string("cannot start the log's copier: ") + std::strerror(errno);
        ::close(fd);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        // The copier: only its three descriptors (an inherited lock or socket must not outlive
        // the client), deaf to the signals a terminal sends the whole group, so that it still
        // writes what the client said last.
        const int in = pipeFds[0];
        struct rlimit limit{};
        const int maxFd = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;
        // This also closes the child's copy of the pipe's write end; while that stayed open, read
        // would never report the end and the copier would never exit.
        for (int other = 3; other < maxFd; ++other)
            if (other != in && other != fd) ::close(other);
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGPIPE, SIG_IGN);
        ::signal(SIGQUIT, SIG_IGN);
        CopyLog(in, STDERR_FILENO, fd, kMaxLogBytes);
        ::close(fd);
        ::_exit(0);
    }
    ::close(fd);
    ::close(pipeFds[0]);
    // From here the client's stderr feeds the pipe. If this fails, closing the last write end
    // below lets the copier see the end and exit.
    if (::dup2(pipeFds[1], STDERR_FILENO) < 0) {
        if (error) *error = std::string("cannot redirect stderr: ") + std::strerror(errno);
        ::close(pipeFds[1]);
        return false;
    }
    ::close(pipeFds[1]);
    // A write to stderr after the copier was killed must fail, not end the client.
    ::signal(SIGPIPE, SIG_IGN);
    if (path) *path = file.string();
    return true;
}

}  // namespace host
