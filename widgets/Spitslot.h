// The comment barrage: a strip over the bottom of the video that slides in from the right while
// comments wait, runs them across the screen one after another in their colours (6 points a frame
// at the engine's 1/30 s frame), and slides out when the last one has left. The waiting queue is
// process-wide, so comments still waiting when a screen closes run on the next screen's barrage.
// Main-thread only.
//
// Usage (live and battle screen):
//   Spitslot* barrage = Spitslot::create();        // once per screen
//   scene->addChild(barrage);
//   Spitslot::ListenForComments(m_listeners);      // "comment_update": kind 0 ignored, kind 1 next
#pragma once
#include <deque>
#include <string>

#include "2d/Layer.h"
#include "base/Types.h"

namespace engine {
class Scale9Sprite;
}
namespace Ostrel {
struct als_comment_t;
}
namespace events {
class EventListeners;
}

// One waiting comment.
struct SpitslotAttirb {
    std::string text;
    int color = 0xffffff;  // 0xRRGGBB
};

// Where setContext puts a comment: 0 right after the one being shown, anything else at the end.
enum SpitslotType { SPITSLOT_TYPE_NEXT = 0, SPITSLOT_TYPE_APPEND = 1 };

class Spitslot : public engine::Layer {
public:
    static constexpr const char* kStripPicture = "general/img/marquee2.png";
    static constexpr float kStripHeight = 40;
    static constexpr float kFontSize = 35;
    static constexpr const char* kFontName = "DejaVuSans";
    static constexpr float kLinePadding = 3;  // above and below the line in the strip
    static constexpr float kSpeed = -6;         // points a frame, right to left
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kStartGap = 40;      // the next comment starts when this one's end is this far in
    static constexpr int kCurrentTag = 100;     // the marquee whose end the next comment waits for
    static constexpr int kRunningTag = 10;      // a marquee that no longer holds the next one back
    // Waiting comments kept at most; when full, the oldest after the one being shown is dropped.
    static constexpr size_t kMaxWaiting = 100;

    static Spitslot* create();
    bool init() override;
    const char* getTypeName() const override { return "Spitslot"; }

    // Queues a comment: type SPITSLOT_TYPE_NEXT right after the head (or as the head of an empty
    // queue), any other type at the end.
    static void setContext(const std::string& text, int type, int color);
    // What the screens do with a "comment_update": kind 0 ignored, kind 1 next, other kinds appended.
    static void OnComment(const Ostrel::als_comment_t& comment);
    // Adds to a screen's set the "comment_update" listener that hands each comment to OnComment.
    static void ListenForComments(events::EventListeners& listeners);
    static engine::Color3B int2rgb(int color);

    // The process-wide queue; element 0 is the comment being started or shown.
    static const std::deque<SpitslotAttirb>& Waiting() { return m_vecAttrib; }
    static void ClearWaiting() { m_vecAttrib.clear(); }

    void update(float dt) override;
    // A marquee has left the screen: the strip slides out after the last one.
    void callBack(engine::Node* node);

    engine::Scale9Sprite* getStrip() const { return m_pStrip; }
    int getRunningCount() const { return m_iRunning; }
    bool isMoving() const { return m_bMoving; }

protected:
    Spitslot() = default;

private:
    static std::deque<SpitslotAttirb> m_vecAttrib;  // main thread

    engine::Scale9Sprite* m_pStrip = nullptr;  // child
    float m_fLineHeight = kFontSize;  // a line of the comments' font, descenders included
    int m_iRunning = 0;     // marquees started and not yet finished
    bool m_bMoving = false; // the strip is sliding in or out
};
