// Programs a test or a benchmark runs as child processes. A child holds only its three standard
// descriptors: none of the starter's sockets, pipes or lock files, which a child that lives on
// would otherwise keep open (a lock held that way once kept other builds waiting for minutes).
// And it never outlives its starter: the kernel kills it when the process that started it ends,
// also when the test crashes or is killed. Some kernels do so already when the starting thread
// ends: start a child from a thread that lives as long as the child (the test's own thread, or
// one that waits for it).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace childproc {

// Starts args[0] (a path) with args. Standard input is /dev/null; standard output and error go to
// the given descriptors (-1: the starter's own). The pid, or -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1, int stderrFd = -1);
// The same with a limit on the size of any file the child writes (RLIMIT_FSIZE, bytes; a write
// past it fails as on a full disk, and SIGXFSZ is sent as the kernel does; negative: no limit)
// and more environment ("NAME=value", added to the starter's own).
pid_t SpawnLimited(const std::vector<std::string>& args, int stdoutFd, int stderrFd, long long fileSizeLimit,
                   const std::vector<std::string>& extraEnv = {});
// A child whose standard output the starter reads from `out` (closed by the starter); pid -1 and
// out null when it could not be started.
struct ReadableChild {
    pid_t pid = -1;
    FILE* out = nullptr;
};
ReadableChild SpawnReadable(const std::vector<std::string>& args, int stderrFd = -1);
// Exit status (128 + the signal when killed by one); -1 when it still runs after limitSeconds.
int WaitExit(pid_t pid, double limitSeconds);
// SIGCONT (a stopped child cannot act on SIGTERM) and SIGTERM, up to graceSeconds to end, then
// SIGKILL; reaped in any case. The exit status as WaitExit's, -1 when it had to be killed.
int Stop(pid_t pid, double graceSeconds);

// A program beside the running binary (the build's bin folder).
std::string BinaryBeside(const char* name);

// A child owned by a scope: stopped when it goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Standard output and error appended to logPath.
    bool spawn(const std::vector<std::string>& args, const std::string& logPath);
    bool running();
    void signal(int sig);
    // Stop() with a 3 s grace.
    void stop();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

}  // namespace childproc
