/*
 * Runs the simulator with its output on a pipe and reads the announced services line by line,
 * turning each port into a flag for a later start. Reading ends at the rtmp line or at the end of
 * the output. The web API's address decides success: without it the child is stopped and the pid
 * becomes -1.
 */
#include "SimulatorProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ChildProcess.h"

namespace childproc {

StartedSimulator StartSimulator(const std::vector<std::string>& flags, int stderrFd) {
    StartedSimulator started;
    std::vector<std::string> args = {BinaryBeside("arena-sim"), "--port-base", "0"};
    args.insert(args.end(), flags.begin(), flags.end());
    const ReadableChild child = SpawnReadable(args, stderrFd);
    started.pid = child.pid;
    // One line per service once everything is up, the web API's first and the RTMP server's last.
    FILE* out = child.out;
    char line[512];
    const std::pair<std::string, const char*> services[] = {
        {"web api: ", "--web-port"}, {"arena live server: ", "--als-port"}, {"game server: ", "--gs-port"}, {"rtmp: ", "--rtmp-port"}};
    while (started.pid > 0 && out && std::fgets(line, sizeof line, out)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        for (const auto& service : services) {
            if (s.compare(0, service.first.size(), service.first) != 0) continue;
            if (service.first == "web api: ") started.apiUrl = s.substr(service.first.size());
            // "scheme://host:PORT..."
            const size_t scheme = s.find("://", service.first.size());
            const size_t colon = scheme == std::string::npos ? std::string::npos : s.find(':', scheme + 3);
            const int port = colon == std::string::npos ? 0 : std::atoi(s.c_str() + colon + 1);
            if (port > 0) {
                started.portFlags.push_back(service.second);
                started.portFlags.push_back(std::to_string(port));
            }
        }
        // Without this the next fgets would wait for output for as long as the simulator runs.
        if (s.compare(0, 6, "rtmp: ") == 0) break;
    }
    if (out) std::fclose(out);
    if (started.apiUrl.empty() && started.pid > 0) {
        Stop(started.pid, 10);
        started.pid = -1;
    }
    return started;
}

}  // namespace childproc
