/*
 * Turns the command line into a HostOptions value and holds the copy that the rest of the process
 * reads. Parsing works on a local value and hands it over only when every argument was understood,
 * so a failed parse leaves the caller's options as they were. It does not touch the stored copy,
 * which changes only through SetCurrentHostOptions.
 */
#include "HostOptions.h"

#include <cstring>

namespace host {

namespace {
HostOptions g_current;  // written once by main before the engine starts
}  // namespace

const char* HostUsage() {
    return "usage: arena-client [--api URL] [--analytics URL] [--data DIR] [--device-id ID] [--res DIR]\n"
           "                    [--client-package URL] [--headless] [--script FILE] [--latency-log FILE]\n"
           "       arena-client --help | --version\n";
}

const char* HostHelp() {
    return "Zarno Arena: watch live fights, queue up and play them with a keyboard or game pad.\n"
           "\n"
           "  --api URL             web API endpoint (default: the build's)\n"
           "  --analytics URL       analytics collection URL, posted to as given\n"
           "  --data DIR            settings, downloads and logs (default: $XDG_DATA_HOME/zarno-arena,\n"
           "                        else ~/.local/share/zarno-arena)\n"
           "  --device-id ID        the device identifier to log in with (default: stored, else new)\n"
           "  --res DIR             resource root (default: found beside the program)\n"
           "  --client-package URL  the game client package the more-games screen fetches\n"
           "  --headless            no window and no audio device\n"
           "  --script FILE         drive the app by an automation script (see docs/automation.md)\n"
           "  --latency-log FILE    one line of latency times per presented video frame\n"
           "  --help                this text\n"
           "  --version             the client's version\n"
           "\n"
           "Keys: arrows move, Enter chooses, Esc goes back, F11 full screen, F3 statistics.\n"
           "Game pads: SDL's mappings; add your own in SDL_GAMECONTROLLERCONFIG.\n"
           "The log of the last runs is in DATA/logs/.\n";
}

bool ParseHostOptions(int argc, const char* const* argv, HostOptions* out, std::string* error) {
    HostOptions o;
    // Options that take a value, each paired with the field of the local "o" that receives it. A
    // new one needs a row here as well as its field and its lines in the usage and help texts.
    struct Valued {
        const char* name;
        std::string* target;
    } valued[] = {{"--api", &o.api},   {"--analytics", &o.analytics}, {"--data", &o.data},
                  {"--device-id", &o.deviceId}, {"--res", &o.res},    {"--script", &o.script},
                  {"--client-package", &o.clientPackage}, {"--latency-log", &o.latencyLog}};
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty argument, which matches nothing and is refused below as
        // unknown.
        std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--headless") {
            o.headless = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so "--help --bogus" still fails with the unknown option.
            o.help = true;
            continue;
        }
        if (arg == "--version") {
            o.version = true;
            continue;
        }
        bool matched = false;
        for (const Valued& v : valued) {
            // Length of the name, where "=" must stand in the joined form. For "--data=/x" it is
            // 6, so the value starts at 7 and is "/x"; "--database" has "b" there and does not
            // match.
            size_t n = std::strlen(v.name);
            if (arg == v.name) {
                // The next argument is taken whatever it looks like: "--data --headless" sets the
                // folder to "--headless". When an option is repeated, the last value wins.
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

// Returns a reference to the one stored object, so a later SetCurrentHostOptions shows through it;
// there is no lock.
const HostOptions& CurrentHostOptions() { return g_current; }
void SetCurrentHostOptions(const HostOptions& options) { g_current = options; }

}  // namespace host
