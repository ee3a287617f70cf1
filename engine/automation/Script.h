// An automation script: one command a line, '#' comments (docs/automation.md). Parsing checks every
// command's arguments so a script with a typo fails before anything runs.
#pragma once

#include <string>
#include <vector>

namespace engine {
namespace automation {

struct Command {
    enum class Kind { WAIT, UNTIL, SHOWN, HIDDEN, SHOWING, SCENE, KEY, KEYDOWN, KEYUP, PAD, PADDOWN, PADUP, AXIS, VPAD, AWAIT, TAP, TEXT, SHOT, DUMP, QUIT };
    Kind kind = Kind::QUIT;
    int line = 0;
    std::string name;     // until, shown, hidden, showing, scene, tap: widget or class; text: the text; shot, dump,
                          // await: file; vpad: attach, detach, button or axis
    std::string text;     // showing: the text to wait for; vpad attach: controller or joystick
    double seconds = 0;   // wait: duration; until, shown, hidden, showing, scene: time-out
    int code = 0;         // key and pad codes
    int device = 0;       // pad device; vpad: the slot
    float value = 0;      // axis value; vpad button: 0 or 1, vpad axis: SDL's raw value
    std::string source;   // the line as written (messages)
};

class Script {
public:
    static constexpr size_t kMaxCommands = 100000;
    static constexpr size_t kMaxFileSize = 4u * 1024u * 1024u;
    static constexpr double kDefaultTimeout = 10.0;

    // False with "line N: reason" in `error`.
    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& path, std::string& error);
    const std::vector<Command>& commands() const { return m_commands; }

private:
    std::vector<Command> m_commands;
};

}  // namespace automation
}  // namespace engine
