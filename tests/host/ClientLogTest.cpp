// The client's log file: what reaches stderr also reaches the run's file, bounded, with the last
// runs kept; the copy survives the client's end however abrupt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ClientLog.h"

namespace fs = std::filesystem;

namespace {

// An empty string means the folder could not be made. mkdtemp writes the chosen name over the X's,
// so the template has to be a writable array, not a literal.
std::string TempFolder() {
    char tmpl[] = "/tmp/client_log_test_XXXXXX";
    return ::mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads until the pipe's end, which comes only when every process has closed its copy of the write
// end; a caller that still holds one would wait here forever. An interrupted read is retried, and
// any other error ends the text as the pipe's end does.
std::string Drain(int fd) {
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buffer, size_t(n));
    }
    return all;
}

TEST(ClientLog, OnlyTheOldestOfOurRunsGo) {
    // Oldest first by when they were written; the names alone would sort 0000020 before 0000019,
    // two runs in one second.
    const std::vector<std::string> ours = {
        "arena-client-20270101-100000-0000011.log", "arena-client-20270102-100000-0000012.log",
        "arena-client-20270103-100000-0000013.log", "arena-client-20270104-100000-0000019.log",
        "arena-client-20270104-100000-0000020.log", "arena-client-20270104-100001-0000016.log"};
    // The foreign files carry the oldest times, so they would be the first to go if they were
    // counted. "arena-client-.log" has the prefix and the ending but nothing between them, and it
    // must not count as a run either.
    std::vector<host::LogEntry> folder = {{"notes.txt", 1}, {"arena-client-.log", 2}, {"other.log", 3}};
    const long long written[] = {100, 200, 300, 410, 400, 500};  // ..19 was written after ..20
    // Added newest first, so the order of the listing cannot produce the expected answer by
    // itself. The index is tested before it is decremented, which ends the loop at 0 without
    // wrapping.
    for (size_t i = ours.size(); i-- > 0;) folder.push_back({ours[i], written[i]});
    struct Case {
        // Counts the run about to start as well: with keep 3, two of the six old files may stay
        // and four go. The removed names are expected oldest first.
        size_t keep;
        std::vector<std::string> removed;
    } cases[] = {
        {5, {ours[0], ours[1]}},  // six old ones and the new run: five remain
        {3, {ours[0], ours[1], ours[2], ours[4]}},
        {7, {}},
        {1, {ours[0], ours[1], ours[2], ours[4], ours[3], ours[5]}},  // only the new run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        EXPECT_EQ(host::LogsToRemove(folder, c.keep), c.removed);
    }
    EXPECT_TRUE(host::LogsToRemove({{"readme", 1}, {"x.log", 2}}, 1).empty()) << "not ours: never removed";
}

TEST(ClientLog, NamesSortByStartTime) {
    // The earlier run gets the larger number, so the order can only come from the time, which
    // stands first in the name.
    const std::string early = host::LogFileName(1700000000, 99999);
    const std::string late = host::LogFileName(1700000001, 2);
    EXPECT_LT(early, late);
    EXPECT_EQ(early.rfind("arena-client-", 0), 0u);
    // The number is padded to seven digits: a hyphen, 0099999 and ".log" make the 12 characters
    // compared.
    EXPECT_EQ(early.substr(early.size() - 12), "-0099999.log");
    // Only the length is compared, so the test does not depend on the time zone the name is
    // written in.
    EXPECT_EQ(early.size(), std::string("arena-client-20231114-221320-0099999.log").size());
}

TEST(ClientLog, CopyIsBoundedInTheFileAndWholeOnStderr) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string dir = TempFolder();
    ASSERT_FALSE(dir.empty());
    // Below the cap, above it, exactly at it (still a full copy, without the closing note), and
    // above it with nobody left to read stderr.
    struct Case {
        size_t written, cap;
        bool stderrClosed;
    } cases[] = {{1000, 4096, false}, {10000, 4096, false}, {4096, 4096, false}, {10000, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written << " bytes, cap " << c.cap << (c.stderrClosed ? ", stderr closed" : ""));
        int in[2], out[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(out), 0);
        // With no read end left, writes to this pipe fail with EPIPE; since SIGPIPE is ignored,
        // they return an error and do not end the test.
        if (c.stderrClosed) ::close(out[0]);
        const std::string path = dir + "/log";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::string text;
        // Numbered lines make a lost, repeated or swapped piece show up in the comparison; the
        // resize then cuts the text to the exact size.
        for (size_t i = 0; text.size() < c.written; ++i) text += "line " + std::to_string(i) + "\n";
        text.resize(c.written);
        // The writer on its own process, so a pipe never fills with nobody reading.
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(in[0]);
            ssize_t ignored = ::write(in[1], text.data(), text.size());
            (void)ignored;
            ::_exit(0);
        }
        ::close(in[1]);
        std::string seen;
        pid_t reader = -1;
        if (!c.stderrClosed) {
            // The reader compares in its own process and answers by its exit status, because a
            // failed expectation in a child would not reach the parent's results. It closes its
            // copy of the write end first, or its own Drain would never finish.
            reader = ::fork();
            if (reader == 0) {
                ::close(out[1]);
                const std::string got = Drain(out[0]);
                ::_exit(got == text ? 0 : 1);
            }
            ::close(out[0]);
        }
        // The count is of all bytes taken from the input, even when the file stopped at its cap or
        // stderr is gone: 10000 with a cap of 100. The parent closed its write end before forking
        // the reader, so the input ends once the writer exits.
        EXPECT_EQ(host::CopyLog(in[0], out[1], fileno(file), c.cap), c.written);
        ::close(in[0]);
        ::close(out[1]);
        std::fclose(file);
        int status = 0;
        ::waitpid(writer, &status, 0);
        if (reader > 0) {
            ASSERT_EQ(::waitpid(reader, &status, 0), reader);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stderr got every byte";
        }
        const std::string logged = ReadAll(path);
        if (c.written <= c.cap) {
            EXPECT_EQ(logged, text);
        } else {
            // Past the cap the file holds exactly the first cap bytes of the text, followed by a
            // closing note; note and cap together stay under cap + 100.
            ASSERT_GE(logged.size(), c.cap);
            EXPECT_EQ(logged.substr(0, c.cap), text.substr(0, c.cap));
            EXPECT_NE(logged.find("the log stops here"), std::string::npos);
            EXPECT_LT(logged.size(), c.cap + 100) << "nothing past the closing note";
        }
    }
    fs::remove_all(dir);
}

// A client: its stderr is a pipe the test reads; it starts the log, writes, and ends by `how`.
// Returns what reached stderr (read to its end: the copier has finished then).
std::string RunClient(const std::string& data, const std::string& line, int how, bool* started) {
    int err[2];
    if (::pipe(err) != 0) return "";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(err[0]);
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[1]);
        std::string path, error;
        // Status 3 is kept for a log that did not start, so the parent can tell it from the
        // endings under test.
        if (!host::StartClientLog(data, &path, &error)) ::_exit(3);
        std::fprintf(stderr, "%s\n", line.c_str());
        // exit runs the exit handlers and flushes stdio, _exit skips both, and the kill below
        // leaves the process no chance to do anything.
        if (how == 0) std::exit(0);
        if (how == 1) ::_exit(0);
        ::kill(::getpid(), SIGKILL);  // a crash: nothing of the client runs after this
    }
    ::close(err[1]);
    const std::string seen = Drain(err[0]);
    ::close(err[0]);
    // A killed child has not exited normally, so it still counts as started.
    int status = 0;
    ::waitpid(child, &status, 0);
    *started = !(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    return seen;
}

TEST(ClientLog, EveryRunLandsInItsFileAndTheLastFiveStay) {
    const std::string data = TempFolder();
    ASSERT_FALSE(data.empty());
    const int ends[] = {0, 1, 2, 0, 1, 2, 0};  // exit, _exit, killed
    std::vector<std::string> lines;
    for (size_t run = 0; run < std::size(ends); ++run) {
        const std::string line = "run " + std::to_string(run) + " says hello";
        bool started = false;
        const std::string seen = RunClient(data, line, ends[run], &started);
        ASSERT_TRUE(started);
        EXPECT_EQ(seen, line + "\n") << "stderr still gets it";
        lines.push_back(line);
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(data + "/logs")) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), host::kKeptRuns);
    // The oldest two runs went; each kept file holds its own run's line, however the run ended.
    std::vector<std::string> held;
    for (const std::string& f : files) held.push_back(ReadAll(f));
    for (size_t run = 0; run < lines.size(); ++run) {
        // Runs are matched by content, not by place in the sorted list: runs within one second
        // sort by their number, which need not follow the order they started in. Equality also
        // shows that nothing but the run's own line got into its file.
        const bool kept = std::any_of(held.begin(), held.end(), [&](const std::string& h) { return h == lines[run] + "\n"; });
        EXPECT_EQ(kept, run >= lines.size() - host::kKeptRuns) << lines[run];
    }
    fs::remove_all(data);
}

TEST(ClientLog, AFolderThatCannotBeMadeLeavesStderrAlone) {
    const std::string dir = TempFolder();
    // A plain file stands where the data folder should be, so no folder can be made below it,
    // whatever rights the test runs with.
    const std::string blocker = dir + "/file";
    std::ofstream(blocker) << "x";
    std::string path, error;
    EXPECT_FALSE(host::StartClientLog(blocker, &path, &error));
    EXPECT_NE(error.find("logs"), std::string::npos) << error;
    EXPECT_TRUE(path.empty());
    fs::remove_all(dir);
}

}  // namespace
