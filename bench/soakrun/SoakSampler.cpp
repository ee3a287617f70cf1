/*
 * Fills a Sample from Linux's /proc: memory and thread count come from the process's status file,
 * descriptors from counting the entries of its fd directory. The time and battle count are left to
 * the caller.
 */
#include "SoakSampler.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace soak {

bool SampleProcess(pid_t pid, Sample* out) {
    const std::string base = "/proc/" + std::to_string(pid);
    FILE* status = std::fopen((base + "/status").c_str(), "r");
    if (!status) return false;
    char line[256];
    bool rss = false, threads = false;
    while (std::fgets(line, sizeof line, status)) {
        // A missing line leaves its flag false, which makes the whole sample fail at the end.
        if (std::strncmp(line, "VmRSS:", 6) == 0) rss = (out->rssKb = std::strtol(line + 6, nullptr, 10)) > 0;
        if (std::strncmp(line, "Threads:", 8) == 0) threads = (out->threads = std::atoi(line + 8)) > 0;
    }
    std::fclose(status);
    DIR* fds = opendir((base + "/fd").c_str());
    if (!fds) return false;
    int n = 0;
    while (dirent* e = readdir(fds))
        if (e->d_name[0] != '.') ++n;
    closedir(fds);
    out->fds = n;
    // A zombie has no memory left: that is not a sample of a running client.
    return rss && threads;
}

}  // namespace soak
