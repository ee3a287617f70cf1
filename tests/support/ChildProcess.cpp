/*
 * Starts programs with fork and exec, waits for them and ends them. Spawn and SpawnReadable both
 * lead to SpawnLimited, which does the descriptor, signal and limit set-up between fork and exec.
 * WaitExit polls and reaps, and Stop builds on it with a kill as the last step. ChildProcess keeps
 * one pid and drops it once the child is reaped, because a reaped pid may be given to another
 * process.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace childproc {

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
    return SpawnLimited(args, stdoutFd, stderrFd, -1);
}

ReadableChild SpawnReadable(const std::vector<std::string>& args, int stderrFd) {
    ReadableChild child;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return child;
    child.pid = Spawn(args, fds[1], stderrFd);
    // The child has its own copy of the write end; while ours stayed open, the reader would never
    // see the end of the output.
    close(fds[1]);
    if (child.pid > 0) child.out = fdopen(fds[0], "r");
    // A successful fdopen owns fds[0] and closes it with the FILE, so it is closed by hand only
    // when there is no FILE.
    if (!child.out) close(fds[0]);
    return child;
}

pid_t SpawnLimited(const std::vector<std::string>& args, int stdoutFd, int stderrFd, long long fileSizeLimit,
                   const std::vector<std::string>& extraEnv) {
    if (args.empty()) return -1;
    // Everything the child needs is made before the fork: after it, in a process with threads,
    // only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) envp.push_back(*e);
    for (const std::string& e : extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    rlimit files{};
    // Upper bound for the closing loop in the child: a soft limit of 1024 gives 1024, while no
    // limit, or one of 65536 and more, gives 65536.
    const int highest = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < 65536
                            ? static_cast<int>(files.rlim_cur)
                            : 65536;
    const pid_t starter = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid < 0 ? -1 : pid;

    // The child.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != starter) _exit(127);  // the starter ended before the signal was asked for
    // The signal mask survives exec: a SIGTERM blocked in the starting thread would stay blocked
    // in the program, and Stop's polite request would go unheard.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0 && devnull != 0) dup2(devnull, 0);
    if (stdoutFd >= 0 && stdoutFd != 1) dup2(stdoutFd, 1);
    if (stderrFd >= 0 && stderrFd != 2) dup2(stderrFd, 2);
    // Comes after the dup2 calls, whose sources are usually among the descriptors closed here. The
    // loop is for kernels that refuse close_range.
    if (close_range(3, ~0u, 0) != 0)
        for (int fd = 3; fd < highest; ++fd) close(fd);
    if (fileSizeLimit >= 0) {
        rlimit size{};
        // Reads the present limits first so that the hard one stays as it is; a request above it
        // makes setrlimit fail, and the child exits with 127.
        getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
        if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. The starter already has a pid by then, so a wrong path shows
    // up as exit status 127, not as -1 from Spawn.
    _exit(127);
}

int WaitExit(pid_t pid, double limitSeconds) {
    if (pid <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid, &st, WNOHANG);
        // An exit code is passed on as it is; a death by SIGTERM (15) gives 128 + 15 = 143.
        if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (r < 0) return -1;  // not our child (any more)
        // Checked after waitpid, so even a limit of 0 looks at the child once.
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Stop(pid_t pid, double graceSeconds) {
    if (pid <= 0) return -1;
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    const int status = WaitExit(pid, graceSeconds);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return status;
}

std::string BinaryBeside(const char* name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    self[n] = '\0';
    const std::string path(self);
    return path.substr(0, path.rfind('/')) + "/" + name;
}

bool ChildProcess::spawn(const std::vector<std::string>& args, const std::string& logPath) {
    stop();
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) return false;
    m_pid = Spawn(args, log, log);
    close(log);
    return m_pid > 0;
}

bool ChildProcess::running() {
    if (m_pid <= 0) return false;
    int status = 0;
    // Only 0 means still running. Any other result has reaped the child or found none, so the pid
    // is forgotten and signal() and stop() do nothing afterwards.
    if (waitpid(m_pid, &status, WNOHANG) == 0) return true;
    m_pid = -1;
    return false;
}

void ChildProcess::signal(int sig) {
    if (m_pid > 0) kill(m_pid, sig);
}

void ChildProcess::stop() {
    if (m_pid <= 0) return;
    Stop(m_pid, 3);
    m_pid = -1;
}

}  // namespace childproc
