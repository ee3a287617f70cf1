#include "HostOptions.h"

#include <cstring>

namespace host {

namespace {
HostOptions g_current;  // written once by main before the engine starts
}  // namespace

const char* HostUsage() {
    return "usage: arena-client [--api URL] [--analytics URL] [--data DIR] [--device-id ID] [--res DIR]\n"
           "                    [--client-package URL] [--headless] [--script FILE] [--latency-log FILE]\n";
}

bool ParseHostOptions(int argc, const char* const* argv, HostOptions* out, std::string* error) {
    HostOptions o;
    struct Valued {
        const char* name;
        std::string* target;
    } valued[] = {{"--api", &o.api},   {"--analytics", &o.analytics}, {"--data", &o.data},
                  {"--device-id", &o.deviceId}, {"--res", &o.res},    {"--script", &o.script},
                  {"--client-package", &o.clientPackage}, {"--latency-log", &o.latencyLog}};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--headless") {
            o.headless = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        bool matched = false;
        for (const Valued& v : valued) {
            size_t n = std::strlen(v.name);
            if (arg == v.name) {
                if (i + 1 >= argc || !argv[i + 1]) {
                    if (error) *error = std::string(v.name) + " needs a value";
                    return false;
                }
                *v.target = argv[++i];
                matched = true;
            } else if (arg.compare(0, n, v.name) == 0 && arg.size() > n && arg[n] == '=') {
                *v.target = arg.substr(n + 1);
                matched = true;
            }
            if (matched) break;
        }
        if (!matched) {
            if (error) *error = "unknown option: " + arg;
            return false;
        }
    }
    *out = o;
    return true;
}

const HostOptions& CurrentHostOptions() { return g_current; }
void SetCurrentHostOptions(const HostOptions& options) { g_current = options; }

}  // namespace host
