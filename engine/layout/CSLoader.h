// Builds node trees and timelines from layout files (docs/layout-format.md). Main-thread only.
#pragma once

#include <string>

namespace engine {

class Node;

namespace timeline {
class ActionTimeline;
}

class CSLoader {
public:
    // The tree of a layout file found through the search paths (autoreleased), or null when the
    // file is missing, unreadable or malformed (a one-line reason goes to stderr).
    static Node* createNode(const std::string& filename);
    // The timeline of a layout file (autoreleased), or null when the file has none or is bad.
    static timeline::ActionTimeline* createTimeline(const std::string& filename);
    // The same from text already in memory (`origin` names it in messages and anchors relative
    // `file` embeds).
    static Node* createNodeFromText(const std::string& text, const std::string& origin = "<text>");
    static timeline::ActionTimeline* createTimelineFromText(const std::string& text,
                                                            const std::string& origin = "<text>");
    // The reason the last load on this thread failed (empty after a success).
    static const std::string& getLastError();
};

}  // namespace engine
