// The parsed form of a layout file (docs/layout-format.md): a tree of node descriptions and an
// optional timeline. Parsing checks the syntax and every bound; the loader gives the properties
// their meaning.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {
namespace layout {

struct Value {
    std::string text;
    bool quoted = false;
};

struct Property {
    std::string key;
    std::vector<Value> values;
    int line = 0;
};

struct NodeDesc {
    std::string type;
    std::vector<Property> properties;
    std::vector<NodeDesc> children;
    int line = 0;
};

enum class Ease { LINEAR, EASE_IN, EASE_OUT, EASE_IN_OUT, STEP };

enum class TrackProperty { POSITION, SCALE, ROTATION, OPACITY, COLOR, VISIBLE, PICTURE };

struct KeyFrame {
    int frame = 0;
    float values[3] = {0, 0, 0};  // numbers of the property (visible: 0 or 1)
    std::string picture;          // PICTURE only
    Ease ease = Ease::LINEAR;
};

struct Track {
    std::string node;
    TrackProperty property = TrackProperty::POSITION;
    std::vector<KeyFrame> frames;  // ascending frame numbers
};

struct TimelineDesc {
    float fps = 60;
    int start = 0;
    int end = -1;  // -1: the last keyframe
    std::vector<Track> tracks;
};

struct Document {
    NodeDesc root;
    bool hasTimeline = false;
    TimelineDesc timeline;
};

struct Limits {
    static constexpr size_t kMaxFileSize = 4u * 1024u * 1024u;
    static constexpr size_t kMaxNodes = 20000;
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxString = 16u * 1024u;
    static constexpr size_t kMaxValues = 64;
    static constexpr size_t kMaxKeyFrames = 200000;
    static constexpr int kMaxFrame = 1000000;
    static constexpr float kMaxNumber = 1e7f;
    static constexpr int kMaxEmbedDepth = 4;
};

// False with a one-line reason ("line 12: ...") when the text is not a well-formed layout.
bool parseDocument(const std::string& text, Document& out, std::string& error);

// Number and boolean reading shared by the parser and the loader (finite, within kMaxNumber).
bool toNumber(const Value& value, float& out);
bool toBool(const Value& value, bool& out);

}  // namespace layout
}  // namespace engine
