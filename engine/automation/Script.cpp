/*
 * Turns script text into a list of checked commands and refuses the whole script at its first bad
 * line. load() reads a file in chunks up to the size cap and hands the text to parse(), which goes
 * line by line, maps the verb to a Kind and fills one Command from what follows. Free text keeps
 * its spaces and '#' signs, so it is cut out before the other arguments are split into words. The
 * helpers only report success or failure; parse() adds the line number and the reason.
 */
#include "automation/Script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <SDL.h>

namespace engine {
namespace automation {

namespace {

// Accepts a word only when strtod consumes all of it, so 1.5 passes and 1.5s does not. The
// isfinite test is needed because strtod also reads inf and nan. `out` may be changed on failure,
// so use it only after a true result.
bool toDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return *end == '\0' && errno != ERANGE && std::isfinite(out);
}

bool toInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < -1000000 || v > 1000000) return false;
    out = int(v);
    return true;
}

// The text argument: the rest of the line, or a quoted string with \" \\ \n \t escapes.
bool textArgument(const std::string& rest, std::string& out) {
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    std::string s = rest.substr(start);
    // Unquoted text runs to the end of the line, so a '#' in it is text and not a comment. Leading
    // or trailing blanks survive only inside quotes.
    if (s[0] != '"') {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
        out = s;
        return !out.empty();
    }
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            // Only blanks may follow the closing quote, so even a comment there fails the line. An
            // empty quoted string is refused too.
            return s.find_first_not_of(" \t\r", i + 1) == std::string::npos && !out.empty();
        }
        // An escaped character other than n and t stands for itself, which covers \" and \\. For
        // "a\"b" this adds the middle quote as a character and the loop goes on to the closing
        // one, giving a"b.
        if (c == '\\' && i + 1 < s.size()) {
            char e = s[++i];
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        out.push_back(c);
    }
    return false;  // unterminated
}

// vpad SUB SLOT ...: buttons and axes by SDL's controller names (a, dpleft, leftx, righttrigger...)
// or by the joystick's own numbers; the time-out of the wait that follows each step.
bool parseVirtualPad(const std::vector<std::string>& args, Command& c) {
    if (args.size() < 2) return false;
    c.name = args[0];
    c.seconds = Script::kDefaultTimeout;
    if (!toInt(args[1], c.device) || c.device < 0 || c.device >= 8) return false;
    if (c.name == "attach") {
        c.text = args.size() == 3 ? args[2] : "controller";
        return args.size() <= 3 && (c.text == "controller" || c.text == "joystick");
    }
    if (c.name == "detach") return args.size() == 2;
    if (args.size() != 4 || (c.name != "button" && c.name != "axis")) return false;
    const bool button = c.name == "button";
    // A number is taken as the index itself; only a word that toInt refuses is looked up by name.
    // SDL answers -1 for a name it does not know, which the test below turns into a failure.
    if (!toInt(args[2], c.code)) {
        c.code = button ? int(SDL_GameControllerGetButtonFromString(args[2].c_str()))
                        : int(SDL_GameControllerGetAxisFromString(args[2].c_str()));
        if (c.code < 0) return false;
    }
    if (c.code < 0 || c.code >= 32) return false;
    int v = 0;
    if (!toInt(args[3], v)) return false;
    // Buttons take 0 or 1, axes the signed 16-bit range. A float holds each of these integers
    // exactly, so the runner gets the same number back when it casts the value to int.
    if (button ? (v != 0 && v != 1) : (v < -32768 || v > 32767)) return false;
    c.value = float(v);
    return true;
}

}  // namespace

bool Script::parse(const std::string& text, std::string& error) {
    using Kind = Command::Kind;
    static const std::map<std::string, Kind> kKinds = {
        {"wait", Kind::WAIT},       {"until", Kind::UNTIL},     {"scene", Kind::SCENE}, {"key", Kind::KEY},
        {"keydown", Kind::KEYDOWN}, {"keyup", Kind::KEYUP},     {"pad", Kind::PAD},     {"paddown", Kind::PADDOWN},
        {"padup", Kind::PADUP},     {"axis", Kind::AXIS},       {"tap", Kind::TAP},     {"text", Kind::TEXT},
        {"shot", Kind::SHOT},       {"dump", Kind::DUMP},       {"quit", Kind::QUIT},
        {"shown", Kind::SHOWN},     {"hidden", Kind::HIDDEN},
        {"showing", Kind::SHOWING}, {"vpad", Kind::VPAD},       {"await", Kind::AWAIT}};
    // Cleared before the size test, so a script refused here leaves no commands from an earlier
    // one.
    m_commands.clear();
    if (text.size() > kMaxFileSize) {
        error = "script larger than 4 MiB";
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches the line in the
        // file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string body = line;
        size_t first = body.find_first_not_of(" \t");
        if (first == std::string::npos || body[first] == '#') continue;
        std::istringstream words(body);
        std::string verb;
        words >> verb;
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what + " (" + verb + ")";
            m_commands.clear();
            return false;
        };
        auto kind = kKinds.find(verb);
        if (kind == kKinds.end()) return fail("unknown command");
        Command c;
        c.kind = kind->second;
        c.line = number;
        c.source = line.substr(first);
        if (c.kind == Kind::TEXT) {
            // The search begins at the verb itself, so a later "text" in the line is not hit. With
            // two blanks before `text hi`, first is 2 and at is 6, and the helper receives " hi".
            size_t at = body.find("text", first) + 4;
            if (!textArgument(body.substr(at), c.name)) return fail("expected text STRING");
            m_commands.push_back(std::move(c));
            continue;
        }
        if (c.kind == Kind::SHOWING) {
            // showing NAME TEXT: the text as for `text`, the default time-out.
            c.seconds = kDefaultTimeout;
            // Takes what is left after the verb: `showing title Level 1 # now` gives the name
            // "title" and the text "Level 1 # now".
            std::string rest;
            std::getline(words, rest);
            std::istringstream nameWord(rest);
            if (!(nameWord >> c.name) || c.name[0] == '#') return fail("expected showing NAME TEXT");
            std::string textPart;
            std::getline(nameWord, textPart);
            if (!textArgument(textPart, c.text)) return fail("expected showing NAME TEXT");
            if (m_commands.size() >= kMaxCommands) return fail("too many commands");
            m_commands.push_back(std::move(c));
            continue;
        }
        // Other commands: arguments without comments after them.
        std::vector<std::string> args;
        std::string word;
        while (words >> word) {
            // Only a word that begins with '#' starts a comment: `shot a#1.png # menu` keeps the
            // file name a#1.png.
            if (word[0] == '#') break;
            args.push_back(word);
        }
        switch (c.kind) {
            case Kind::WAIT:
                if (args.size() != 1 || !toDouble(args[0], c.seconds) || c.seconds < 0 || c.seconds > 86400)
                    return fail("expected wait SECONDS");
                break;
            case Kind::UNTIL:
            case Kind::SHOWN:
            case Kind::HIDDEN:
            case Kind::SCENE:
                // Set first and overwritten only by a second argument. A time-out of 0 is allowed
                // and gives the condition a single check.
                c.seconds = kDefaultTimeout;
                if (args.empty() || args.size() > 2) return fail("expected NAME [TIMEOUT]");
                c.name = args[0];
                if (args.size() == 2 && (!toDouble(args[1], c.seconds) || c.seconds < 0 || c.seconds > 86400))
                    return fail("bad time-out");
                break;
            case Kind::KEY:
            case Kind::KEYDOWN:
            case Kind::KEYUP:
                if (args.size() != 1 || !toInt(args[0], c.code) || c.code < 0) return fail("expected a key code");
                break;
            case Kind::PAD:
            case Kind::PADDOWN:
            case Kind::PADUP:
                if (args.empty() || args.size() > 2 || !toInt(args[0], c.code) || c.code < 0)
                    return fail("expected CODE [DEVICE]");
                if (args.size() == 2 && (!toInt(args[1], c.device) || c.device < 0)) return fail("bad device");
                break;
            case Kind::AXIS: {
                double v = 0;
                // VALUE is a fraction of full scale, which the runner multiplies up to the pad's
                // range; `vpad axis` takes raw values instead.
                if (args.size() < 2 || args.size() > 3 || !toInt(args[0], c.code) || !toDouble(args[1], v) || v < -1 ||
                    v > 1)
                    return fail("expected axis CODE VALUE [DEVICE] with VALUE in -1..1");
                c.value = float(v);
                if (args.size() == 3 && (!toInt(args[2], c.device) || c.device < 0)) return fail("bad device");
                break;
            }
            case Kind::VPAD:
                if (!parseVirtualPad(args, c)) return fail("expected vpad attach SLOT [controller|joystick], vpad detach SLOT, "
                                                           "vpad button SLOT BUTTON 0|1 or vpad axis SLOT AXIS RAW");
                break;
            case Kind::AWAIT:
                c.seconds = kDefaultTimeout;
                if (args.empty() || args.size() > 2) return fail("expected await FILE [TIMEOUT]");
                c.name = args[0];
                if (args.size() == 2 && (!toDouble(args[1], c.seconds) || c.seconds < 0 || c.seconds > 86400))
                    return fail("bad time-out");
                break;
            case Kind::TAP:
                if (args.size() != 1) return fail("expected tap NAME");
                c.name = args[0];
                break;
            case Kind::SHOT:
            case Kind::DUMP:
                if (args.size() != 1) return fail("expected a file name");
                c.name = args[0];
                break;
            case Kind::QUIT:
                if (!args.empty()) return fail("quit takes nothing");
                break;
            // Both kinds were stored before the switch and do not get here; the cases keep every
            // Kind named.
            case Kind::TEXT:
            case Kind::SHOWING: break;
        }
        if (m_commands.size() >= kMaxCommands) return fail("too many commands");
        m_commands.push_back(std::move(c));
    }
    return true;
}

bool Script::load(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open script " + path;
        return false;
    }
    std::string text;
    char buffer[65536];
    // The last read usually comes up short and sets the fail state, yet gcount still tells how
    // many bytes arrived. A file of 70000 bytes gives 65536, then 4464, then 0, which ends the
    // loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, size_t(file.gcount()));
        // Tested after each chunk, so an oversized file is given up at most one buffer past the
        // cap instead of being read whole.
        if (text.size() > kMaxFileSize) {
            error = "script larger than 4 MiB";
            return false;
        }
    }
    return parse(text, error);
}

}  // namespace automation
}  // namespace engine
