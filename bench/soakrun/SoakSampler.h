// What one process holds right now, read from /proc: resident memory, threads, open descriptors.
#pragma once

#include <sys/types.h>

namespace soak {

struct Sample {
    double seconds = 0;   // since the client started
    long rssKb = 0;
    int threads = 0;
    int fds = 0;
    int battles = 0;      // fights the client had played by then
};

// False when the process is gone (or /proc cannot be read).
bool SampleProcess(pid_t pid, Sample* out);

}  // namespace soak
