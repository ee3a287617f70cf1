/*
 * Turns layout text into a Document, and converts single values to numbers and booleans for both
 * the parser and the loader. The Parser reads one line at a time into a Statement of tokens, and a
 * recursive descent over those statements fills the node tree and the timeline. All its methods
 * share one read position and line counter, so a nested call carries on exactly where its caller
 * stopped. The first error ends the parse, and parseDocument() then hands back an empty document.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "layout/LayoutDocument.h"

namespace engine {
namespace layout {

// Accepts a bare word that strtod consumes completely: "1.5" and "1e3" pass, while "12px" stops at
// the p and fails. `out` is left untouched on failure.
bool toNumber(const Value& value, float& out) {
    if (value.quoted || value.text.empty()) return false;
    const char* begin = value.text.c_str();
    char* end = nullptr;
    // strtod reports a range error only through errno and does not reset it, so an old ERANGE
    // would otherwise reject a good number.
    errno = 0;
    double d = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(d) || std::fabs(d) > Limits::kMaxNumber)
        return false;
    out = float(d);
    return true;
}

// Accepts exactly true, 1, false and 0 as bare words; other spellings such as "True" fail.
bool toBool(const Value& value, bool& out) {
    if (value.quoted) return false;
    if (value.text == "true" || value.text == "1") {
        out = true;
        return true;
    }
    if (value.text == "false" || value.text == "0") {
        out = false;
        return true;
    }
    return false;
}

namespace {

// The tokens of one line with the line number they started on; braces are tokens of their own.
struct Statement {
    std::vector<Value> tokens;
    int line = 0;
};

class Parser {
public:
    Parser(const std::string& text, Document& doc, std::string& error) : m_text(text), m_doc(doc), m_error(error) {}

    // Requires the "layout 1" header first, then one root node and at most one timeline after it.
    bool run() {
        Statement header;
        // If the first line had a lexical error, that reason is already stored and fail() keeps it
        // in place of "empty file".
        if (!next(header)) return fail(header.line, "empty file");
        if (header.tokens.size() != 2 || header.tokens[0].text != "layout" || header.tokens[1].text != "1")
            return fail(header.line, "expected \"layout 1\"");
        bool haveRoot = false;
        Statement s;
        while (next(s)) {
            const std::string& head = s.tokens[0].text;
            if (head == "node" && !s.tokens[0].quoted) {
                if (haveRoot) return fail(s.line, "a second root node");
                if (!parseNode(s, m_doc.root, 1)) return false;
                haveRoot = true;
            } else if (head == "timeline" && !s.tokens[0].quoted) {
                if (!haveRoot) return fail(s.line, "timeline before the root node");
                if (m_doc.hasTimeline) return fail(s.line, "a second timeline");
                if (!parseTimeline(s)) return false;
                m_doc.hasTimeline = true;
            } else {
                return fail(s.line, "unexpected \"" + head + "\"");
            }
        }
        // next() returns false both at the end of the text and on a lexical error; only the stored
        // error tells the two apart.
        if (!m_error.empty()) return false;
        if (!haveRoot) return fail(m_line, "no root node");
        return true;
    }

private:
    bool fail(int line, const std::string& what) {
        if (m_error.empty()) m_error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // Reads the next non-empty statement; false at the end of the text or on a lexical error.
    bool next(Statement& s) {
        s.tokens.clear();
        while (m_pos < m_text.size()) {
            // Taken before reading, because readLine() moves m_line past the newline that ends the
            // statement.
            s.line = m_line;
            if (!readLine(s)) return false;
            if (!s.tokens.empty()) return true;
        }
        s.line = m_line;
        return false;
    }

    // Splits one line into tokens and consumes its newline. Blank and comment lines leave the
    // token list empty, which makes next() go on to the following line.
    bool readLine(Statement& s) {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '\n') {
                ++m_pos;
                ++m_line;
                return true;
            }
            if (c == ' ' || c == '\t' || c == '\r') {
                ++m_pos;
                continue;
            }
            if (c == '#') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
                // The newline is left in place, so the next turn of the loop ends the statement
                // and counts the line.
                continue;
            }
            // The limit of 64 counts every token, including the leading name and braces.
            if (s.tokens.size() >= Limits::kMaxValues) return fail(m_line, "too many values");
            Value v;
            if (c == '"') {
                v.quoted = true;
                ++m_pos;
                bool closed = false;
                while (m_pos < m_text.size()) {
                    char d = m_text[m_pos++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    // A string may not run across lines. m_line has not moved yet, so the error
                    // names the line where the string began.
                    if (d == '\n') break;
                    if (d == '\\' && m_pos < m_text.size()) {
                        char e = m_text[m_pos++];
                        // \n and \t become control characters; any other escaped character stands
                        // for itself, which is how a quote or a backslash gets into a string.
                        d = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    }
                    if (v.text.size() >= Limits::kMaxString) return fail(m_line, "string too long");
                    v.text.push_back(d);
                }
                if (!closed) return fail(m_line, "unterminated string");
            } else if (c == '{' || c == '}') {
                // Braces need no spaces around them: "node Sprite{" yields the same three tokens
                // as "node Sprite {".
                v.text = std::string(1, c);
                ++m_pos;
            } else {
                while (m_pos < m_text.size()) {
                    char d = m_text[m_pos];
                    if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '"' || d == '{' || d == '}' || d == '#')
                        break;
                    if (v.text.size() >= Limits::kMaxString) return fail(m_line, "word too long");
                    v.text.push_back(d);
                    ++m_pos;
                }
            }
            s.tokens.push_back(std::move(v));
        }
        // The last line may lack a newline; its tokens still count as a statement.
        return true;
    }

    // A quoted "{" is ordinary text, so only bare braces open or close a block.
    static bool isBrace(const Value& v, char c) { return !v.quoted && v.text.size() == 1 && v.text[0] == c; }

    // Reads the statements of one node up to its closing brace, calling itself for child nodes.
    // `open` is the line that introduced the node.
    bool parseNode(const Statement& open, NodeDesc& node, int depth) {
        // The root has depth 1. The limit bounds the recursion here and also in the loader, which
        // walks the same tree recursively.
        if (depth > Limits::kMaxDepth) return fail(open.line, "nodes nested too deep");
        // Counts over the whole document and not per parent, so node number 20001 is the first
        // refused.
        if (++m_nodes > Limits::kMaxNodes) return fail(open.line, "too many nodes");
        if (open.tokens.size() != 3 || open.tokens[1].quoted || !isBrace(open.tokens[2], '{'))
            return fail(open.line, "expected \"node TYPE {\"");
        node.type = open.tokens[1].text;
        node.line = open.line;
        Statement s;
        while (next(s)) {
            const Value& head = s.tokens[0];
            if (isBrace(head, '}')) {
                if (s.tokens.size() != 1) return fail(s.line, "\"}\" must stand alone");
                return true;
            }
            if (head.quoted) return fail(s.line, "a property name cannot be quoted");
            if (head.text == "node") {
                // The reference to the new child stays valid during the call, since the deeper
                // levels add only to their own lists and this one does not grow until the call
                // returns.
                node.children.emplace_back();
                if (!parseNode(s, node.children.back(), depth + 1)) return false;
                continue;
            }
            for (size_t i = 1; i < s.tokens.size(); ++i)
                if (isBrace(s.tokens[i], '{') || isBrace(s.tokens[i], '}')) return fail(s.line, "unexpected brace");
            Property p;
            p.key = head.text;
            p.values.assign(s.tokens.begin() + 1, s.tokens.end());
            p.line = s.line;
            node.properties.push_back(std::move(p));
        }
        // Also reached after a lexical error inside the node, in which case the earlier reason is
        // kept.
        return fail(open.line, "node \"" + node.type + "\" is not closed");
    }

    bool parseTimeline(const Statement& open) {
        if (open.tokens.size() != 2 || !isBrace(open.tokens[1], '{')) return fail(open.line, "expected \"timeline {\"");
        TimelineDesc& t = m_doc.timeline;
        // Maps a node name and property to a position in t.tracks. Positions are stored, not
        // pointers, because the vector may move its elements as it grows.
        std::map<std::pair<std::string, int>, size_t> trackIndex;
        size_t keyFrames = 0;
        Statement s;
        while (next(s)) {
            const std::vector<Value>& v = s.tokens;
            if (isBrace(v[0], '}')) {
                if (v.size() != 1) return fail(s.line, "\"}\" must stand alone");
                // Keys may be written in any order, so the frames are sorted when the block
                // closes. The stable sort keeps keys with the same frame number in file order.
                for (Track& track : t.tracks)
                    std::stable_sort(track.frames.begin(), track.frames.end(),
                                     [](const KeyFrame& a, const KeyFrame& b) { return a.frame < b.frame; });
                return true;
            }
            if (v[0].quoted) return fail(s.line, "a statement name cannot be quoted");
            const std::string& head = v[0].text;
            if (head == "fps") {
                float fps = 0;
                if (v.size() != 2 || !toNumber(v[1], fps) || fps <= 0 || fps > 1000) return fail(s.line, "bad fps");
                t.fps = fps;
            } else if (head == "frames") {
                float a = 0, b = 0;
                // Both ends must be whole numbers with 0 <= a <= b, so a single-frame range is
                // allowed. Without this statement the end stays at -1.
                if (v.size() != 3 || !toNumber(v[1], a) || !toNumber(v[2], b) || a < 0 || b < a ||
                    b > Limits::kMaxFrame || a != std::floor(a) || b != std::floor(b))
                    return fail(s.line, "bad frame range");
                t.start = int(a);
                t.end = int(b);
            } else if (head == "key") {
                if (++keyFrames > Limits::kMaxKeyFrames) return fail(s.line, "too many keyframes");
                if (!parseKey(s, trackIndex)) return false;
            } else {
                return fail(s.line, "unexpected \"" + head + "\" in timeline");
            }
        }
        return fail(open.line, "timeline is not closed");
    }

    // Reads one "key" line and appends it to the track of its node and property, creating that
    // track at the first key for the pair.
    bool parseKey(const Statement& s, std::map<std::pair<std::string, int>, size_t>& trackIndex) {
        static const std::map<std::string, std::pair<TrackProperty, int>> kProperties = {
            {"position", {TrackProperty::POSITION, 2}}, {"scale", {TrackProperty::SCALE, 2}},
            {"rotation", {TrackProperty::ROTATION, 1}}, {"opacity", {TrackProperty::OPACITY, 1}},
            {"color", {TrackProperty::COLOR, 3}},       {"visible", {TrackProperty::VISIBLE, 1}},
            {"picture", {TrackProperty::PICTURE, 1}}};
        static const std::map<std::string, Ease> kEases = {{"linear", Ease::LINEAR},
                                                           {"easein", Ease::EASE_IN},
                                                           {"easeout", Ease::EASE_OUT},
                                                           {"easeinout", Ease::EASE_IN_OUT},
                                                           {"step", Ease::STEP}};
        const std::vector<Value>& v = s.tokens;
        if (v.size() < 5) return fail(s.line, "expected \"key NODE PROPERTY FRAME VALUES\"");
        auto prop = kProperties.find(v[2].text);
        if (v[2].quoted || prop == kProperties.end()) return fail(s.line, "unknown keyframe property");
        float frame = 0;
        if (!toNumber(v[3], frame) || frame < 0 || frame > Limits::kMaxFrame || frame != std::floor(frame))
            return fail(s.line, "bad frame number");
        KeyFrame k;
        k.frame = int(frame);
        size_t count = size_t(prop->second.second);
        // Exactly the property's values, or one more for the ease: "key hero color 30 255 128 0
        // easein" has 8 tokens, which is 5 + 3, and the ease is token 7.
        if (v.size() != 4 + count && v.size() != 5 + count) return fail(s.line, "wrong number of values");
        for (size_t i = 0; i < count; ++i) {
            const Value& value = v[4 + i];
            switch (prop->second.first) {
                case TrackProperty::PICTURE:
                    if (value.text.empty()) return fail(s.line, "empty picture");
                    k.picture = value.text;
                    break;
                case TrackProperty::VISIBLE: {
                    bool b = false;
                    if (!toBool(value, b)) return fail(s.line, "bad boolean");
                    k.values[0] = b ? 1.0f : 0.0f;
                    // A boolean has nothing to blend between, so the key always steps; pictures
                    // get the same treatment below.
                    k.ease = Ease::STEP;
                    break;
                }
                default:
                    // The values fit the array of three, since no property in the table above
                    // takes more.
                    if (!toNumber(value, k.values[i])) return fail(s.line, "bad number");
                    if ((prop->second.first == TrackProperty::OPACITY || prop->second.first == TrackProperty::COLOR) &&
                        (k.values[i] < 0 || k.values[i] > 255))
                        return fail(s.line, "value out of 0..255");
            }
        }
        if (prop->second.first == TrackProperty::PICTURE) k.ease = Ease::STEP;
        if (v.size() == 5 + count) {
            auto ease = kEases.find(v[4 + count].text);
            if (v[4 + count].quoted || ease == kEases.end()) return fail(s.line, "unknown ease");
            // For visible and picture keys the ease word must still be a known one, but it does
            // not replace the step set above.
            if (k.ease != Ease::STEP) k.ease = ease->second;
        }
        auto key = std::make_pair(v[1].text, int(prop->second.first));
        auto found = trackIndex.find(key);
        if (found == trackIndex.end()) {
            Track track;
            track.node = v[1].text;
            track.property = prop->second.first;
            m_doc.timeline.tracks.push_back(std::move(track));
            found = trackIndex.emplace(key, m_doc.timeline.tracks.size() - 1).first;
        }
        m_doc.timeline.tracks[found->second].frames.push_back(std::move(k));
        return true;
    }

    const std::string& m_text;
    Document& m_doc;
    std::string& m_error;
    size_t m_pos = 0;
    int m_line = 1;
    size_t m_nodes = 0;
};

}  // namespace

// On success `out` holds the whole layout; on failure it is empty and `error` has the reason.
// Whatever either held before is discarded.
bool parseDocument(const std::string& text, Document& out, std::string& error) {
    out = Document();
    // Must be empty before parsing: fail() does not overwrite an existing text, and run() takes
    // any text in it as a lexical error.
    error.clear();
    if (text.size() > Limits::kMaxFileSize) {
        error = "file larger than 4 MiB";
        return false;
    }
    Parser parser(text, out, error);
    if (!parser.run()) {
        if (error.empty()) error = "malformed";
        // Drops the half-filled tree, so a caller cannot go on with part of a layout.
        out = Document();
        return false;
    }
    return true;
}

}  // namespace layout
}  // namespace engine
