// Children of tests: they hold only their standard descriptors, their output goes where it is
// sent, and they end with the process that started them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A descriptor of ours that a child would inherit unless it is closed for it: a plain pipe
// (no close-on-exec) moved to a high number, as a lock or a socket of the test would be.
TEST(ChildProcess, ChildHoldsOnlyItsStandardDescriptors) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    constexpr int kHigh = 200;
    ASSERT_EQ(dup2(fds[1], kHigh), kHigh);
    const std::string out = ::testing::TempDir() + "childproc_fds_" + std::to_string(getpid()) + ".txt";
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(log, 0);
    // The shell lists the descriptors it holds (the folder's own, open while the list was read, is
    // closed by the time each is checked).
    const pid_t pid = childproc::Spawn(
        {"/bin/sh", "-c", "for f in /proc/$$/fd/*; do [ -e \"$f\" ] && printf '%s ' \"${f##*/}\"; done; echo"}, log,
        log);
    close(log);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(childproc::WaitExit(pid, 30), 0);
    std::string listed = ReadAll(out);
    while (!listed.empty() && (listed.back() == '\n' || listed.back() == ' ')) listed.pop_back();
    EXPECT_EQ(listed, "0 1 2") << "descriptors the child holds";
    // The write end it did not inherit: once ours are closed, the reader sees the end at once.
    close(kHigh);
    close(fds[1]);
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), 0);
    close(fds[0]);
    std::remove(out.c_str());
}

// Alive, or a zombie no one has reaped yet (a child of init's until it is).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// A test killed hard (a crash, a time-out's SIGKILL) leaves no child of its own running.
TEST(ChildProcess, ChildEndsWhenItsStarterIsKilled) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t starter = fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {  // the stand-in for a test process: starts a child, says its pid, waits
        const pid_t child = childproc::Spawn({"/bin/sleep", "60"});
        if (write(fds[1], &child, sizeof child) != sizeof child) _exit(1);
        pause();
        _exit(0);
    }
    close(fds[1]);
    pid_t child = -1;
    ASSERT_EQ(read(fds[0], &child, sizeof child), ssize_t(sizeof child));
    close(fds[0]);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Alive(child));
    kill(starter, SIGKILL);
    EXPECT_EQ(childproc::WaitExit(starter, 30), 128 + SIGKILL);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Alive(child) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Alive(child)) << "the child outlived the process that started it";
    if (Alive(child)) kill(child, SIGKILL);
}

TEST(ChildProcess, StopEndsEvenAPausedChildAndReportsHowItEnded) {
    struct Case {
        const char* name;
        const char* script;  // says "ready" once it is set up
        bool pause;
        double grace;
        int status;  // what Stop reports
    } cases[] = {
        {"ends on SIGTERM", "echo ready; exec sleep 60", false, 30, 128 + SIGTERM},
        {"paused, then SIGTERM", "echo ready; exec sleep 60", true, 30, 128 + SIGTERM},
        {"ignores SIGTERM: killed", "trap '' TERM; echo ready; while :; do sleep 1; done", false, 0.5, -1},
        {"already ended", "echo ready", false, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        const pid_t pid = childproc::Spawn({"/bin/sh", "-c", c.script}, fds[1]);
        close(fds[1]);
        ASSERT_GT(pid, 0);
        char ready[6] = {};
        EXPECT_EQ(read(fds[0], ready, 6), 6);
        if (c.status == 0) {
            char rest;
            EXPECT_EQ(read(fds[0], &rest, 1), 0);  // the end of its output: it has ended
            siginfo_t info{};
            EXPECT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);
        }
        close(fds[0]);
        if (c.pause) kill(pid, SIGSTOP);
        EXPECT_EQ(childproc::Stop(pid, c.grace), c.status);
        EXPECT_NE(kill(pid, 0), 0) << "the child is gone and reaped";
    }
}

TEST(ChildProcess, ScopedChildAppendsItsOutputAndIsStoppedWithTheScope) {
    const std::string out = ::testing::TempDir() + "childproc_log_" + std::to_string(getpid()) + ".txt";
    std::ofstream(out) << "before\n";
    pid_t pid = -1;
    {
        childproc::ChildProcess child;
        ASSERT_TRUE(child.spawn({"/bin/sh", "-c", "echo out; echo err >&2; exec sleep 60"}, out));
        pid = child.pid();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ReadAll(out).find("err") == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(child.running());
    }
    EXPECT_NE(kill(pid, 0), 0) << "still running after its scope";
    const std::string text = ReadAll(out);
    EXPECT_EQ(text.rfind("before\n", 0), 0u) << text;
    EXPECT_NE(text.find("out\n"), std::string::npos) << text;
    EXPECT_NE(text.find("err\n"), std::string::npos) << text;
    std::remove(out.c_str());
}

}  // namespace
