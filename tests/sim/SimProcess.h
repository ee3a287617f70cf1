// What the simulator's own tests read of an arena-sim child (started with childproc::SpawnReadable,
// its standard output on a pipe): its exit, its log, the processes of its group.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace simtest {

using childproc::BinaryBeside;

using childproc::SpawnReadable;

// Ends a child that a failed test left running (a stopped one is reaped already and left alone).
struct ChildGuard {
    explicit ChildGuard(pid_t p) : pid(p) {}
    ~ChildGuard() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) childproc::Stop(pid, 5);
    }
    void released() { pid = -1; }
    pid_t pid;
};

// Exit status, or -1 when it did not end within 10 s (then it is killed).
inline int waitExit(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The pids of every "nginx started (pid N)" line of a log, in order.
inline std::vector<pid_t> nginxStarts(const std::string& log) {
    std::vector<pid_t> pids;
    const std::string key = "nginx started (pid ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        pids.push_back(static_cast<pid_t>(std::atoi(log.c_str() + at + key.size())));
    return pids;
}

// How many processes of this process group are alive (zombies waiting to be reaped do not count).
inline int liveInGroup(pid_t group) {
    int n = 0;
    DIR* d = opendir("/proc");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(f, line);
        const size_t close = line.rfind(')');  // the command name may hold spaces
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group &&
            state != 'Z' && state != 'X')
            ++n;
    }
    closedir(d);
    return n;
}

}  // namespace simtest
