/*
 * Matches one command-line argument at a time against the harness flags, stores what it finds in
 * the caller's options, and can switch SDL to its dummy audio driver.
 */
#include "automation/AutomationOptions.h"

#include <cstdlib>
#include <cstring>

namespace engine {
namespace automation {

FlagResult parseAutomationFlag(int argc, char** argv, int& index, AutomationOptions& options, std::string& error) {
    if (index < 0 || index >= argc || !argv[index]) return FlagResult::NOT_OURS;
    const char* arg = argv[index];
    if (std::strcmp(arg, "--headless") == 0) {
        options.headless = true;
        return FlagResult::TAKEN;
    }
    std::string* target = nullptr;
    if (std::strcmp(arg, "--script") == 0) target = &options.scriptFile;
    if (std::strcmp(arg, "--shot") == 0) target = &options.shotFile;
    if (!target) return FlagResult::NOT_OURS;
    // An empty value counts as missing. On this error index still points at the flag.
    if (index + 1 >= argc || !argv[index + 1] || argv[index + 1][0] == '\0') {
        error = std::string(arg) + " needs a file name";
        return FlagResult::ERROR;
    }
    *target = argv[++index];
    return FlagResult::TAKEN;
}

// Has to run before SDL's audio starts, which is when the variable is read; the 1 replaces any
// value already set.
void prepareHeadlessEnvironment() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

}  // namespace automation
}  // namespace engine
