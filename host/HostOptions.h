// The desktop client's command line (stable: tests and tools outside the project use it):
//   arena-client [--api URL] [--analytics URL] [--data DIR] [--device-id ID] [--res DIR]
//                [--client-package URL] [--headless] [--script FILE] [--latency-log FILE]
#pragma once

#include <string>

namespace host {

struct HostOptions {
    std::string api;        // web API endpoint; empty: the build's
    std::string analytics;  // analytics collection URL (the sender posts to it); empty: the build's
    std::string data;       // folder of the key-value store and downloads; empty: the user's data folder
    std::string deviceId;   // identifier handed over with setDeviceUuid; empty: stored or new
    std::string res;        // resource root (the folder holding "res", or "res" itself); empty: found
    std::string clientPackage;  // the game client package's URL (more games); empty: the build's
    bool headless = false;  // no window and no audio device (wired by the automation layer)
    std::string script;     // automation script (wired by the automation layer)
    std::string latencyLog; // diagnostics: one CSV line of latency times per presented video frame
    bool help = false;
    bool version = false;
};

// Parses argv (both "--opt VALUE" and "--opt=VALUE"). False with a one-line reason in *error for
// an unknown option or a missing value.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions* out, std::string* error);
const char* HostUsage();
// --help: the usage line, every option, the keys, where the log is.
const char* HostHelp();

// The options of this run, as main parsed them (for the automation layer).
const HostOptions& CurrentHostOptions();
void SetCurrentHostOptions(const HostOptions& options);

}  // namespace host
