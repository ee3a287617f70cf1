// Command-line flags of the automation harness, shared by every program built on the engine:
//   --headless        no window and no audio device; frames still run and draw off-screen
//   --script FILE     drive the running app with a script (see docs/automation.md)
//   --shot FILE.png   (sample programs) save one screenshot after the first second, then quit
// A host's main hands each argument it does not know to parseAutomationFlag.
#pragma once

#include <string>

namespace engine {
namespace automation {

struct AutomationOptions {
    bool headless = false;
    std::string scriptFile;
    std::string shotFile;
};

enum class FlagResult {
    NOT_OURS,  // not a harness flag: the host handles it
    TAKEN,     // consumed (index moved past its value)
    ERROR      // a harness flag without its value; `error` says which
};

// Looks at argv[index]; on TAKEN, index points at the last argument consumed.
FlagResult parseAutomationFlag(int argc, char** argv, int& index, AutomationOptions& options, std::string& error);

// Headless runs use SDL's dummy audio driver (no sound device is opened).
void prepareHeadlessEnvironment();

}  // namespace automation
}  // namespace engine
