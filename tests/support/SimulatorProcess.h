// arena-sim as a child process of a test or a benchmark, on free loopback ports.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace childproc {

struct StartedSimulator {
    pid_t pid = -1;      // running when apiUrl is set; stop it with Stop()
    std::string apiUrl;  // "http://127.0.0.1:PORT/api"; empty when it did not come up
    // The ports it announced as flags ("--web-port", "N", "--als-port", "N", ...; a service that
    // does not run has none): a simulator started again with them comes up on the same ports.
    std::vector<std::string> portFlags;
};

// Starts the arena-sim beside the running binary with --port-base 0 and `flags` (later port flags
// among them win), and reads the services it announces on its standard output. Its standard error
// goes to stderrFd (-1: ours). A simulator that did not come up is stopped.
StartedSimulator StartSimulator(const std::vector<std::string>& flags, int stderrFd = -1);

}  // namespace childproc
