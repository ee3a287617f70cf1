#include "SimulatorProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "ChildProcess.h"

namespace childproc {

StartedSimulator StartSimulator(const std::vector<std::string>& flags, int stderrFd) {
    StartedSimulator started;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return started;
    std::vector<std::string> args = {BinaryBeside("arena-sim"), "--port-base", "0"};
    args.insert(args.end(), flags.begin(), flags.end());
    started.pid = Spawn(args, fds[1], stderrFd);
    close(fds[1]);
    // One line per service once everything is up; the web API's is the one callers need.
    FILE* out = fdopen(fds[0], "r");
    char line[512];
    const std::string key = "web api: ";
    while (started.pid > 0 && out && std::fgets(line, sizeof line, out)) {
        const std::string s(line);
        if (s.compare(0, key.size(), key) != 0) continue;
        started.apiUrl = s.substr(key.size());
        while (!started.apiUrl.empty() && (started.apiUrl.back() == '\n' || started.apiUrl.back() == '\r'))
            started.apiUrl.pop_back();
        break;
    }
    if (out) std::fclose(out);
    else close(fds[0]);
    if (started.apiUrl.empty() && started.pid > 0) {
        Stop(started.pid, 10);
        started.pid = -1;
    }
    return started;
}

}  // namespace childproc
