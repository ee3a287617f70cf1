// Reading the client's --latency-log file (one line a presented picture, `#NAME,TIME_US` marks),
// for the tests and benchmarks that judge what a viewer saw. Times are the monotonic clock's µs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace latencyfile {

struct Picture {
    int64_t captureUs = 0;    // the stamp read back from the picture (0: unreadable or covered)
    int64_t presentedUs = 0;  // when it was presented
};

// Every picture line, in the file's order; marks and the header are skipped, and so is a line cut
// short (a log still being written).
inline std::vector<Picture> Pictures(const std::string& path) {
    std::vector<Picture> pictures;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == 'c') continue;  // marks, the header
        size_t at = 0;
        for (int field = 0; field < 5 && at != std::string::npos; ++field) at = line.find(',', at + 1);
        if (at == std::string::npos || at + 1 >= line.size()) continue;
        pictures.push_back({std::atoll(line.c_str()), std::atoll(line.c_str() + at + 1)});
    }
    return pictures;
}

// The presented_us column (the sixth) of every picture line, in the file's order.
inline std::vector<int64_t> PresentedTimes(const std::string& path) {
    std::vector<int64_t> times;
    for (const Picture& p : Pictures(path)) times.push_back(p.presentedUs);
    return times;
}

// The times of every `#name,TIME` mark, in the file's order.
inline std::vector<int64_t> MarkTimes(const std::string& path, const std::string& name) {
    std::vector<int64_t> times;
    std::ifstream in(path);
    const std::string prefix = "#" + name + ",";
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) times.push_back(std::atoll(line.c_str() + prefix.size()));
    return times;
}

}  // namespace latencyfile
