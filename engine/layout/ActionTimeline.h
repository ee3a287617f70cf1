// The timeline of a layout file as an action: keyframes of position, scale, rotation, opacity,
// colour, visibility and picture for named nodes of the tree it runs on, played at the file's frame
// rate. Run it on the node built from the same file, then choose what to play. It never finishes by
// itself: without looping it stops at the last frame and stays on the node until stopped.
// Main-thread only.
#pragma once

#include <functional>

#include "2d/Action.h"
#include "layout/LayoutDocument.h"

namespace engine {
namespace timeline {

class ActionTimeline : public Action {
public:
    static ActionTimeline* create(const layout::TimelineDesc& desc);
    ActionTimeline* clone() const override;

    // Plays from `start` to the last frame of the timeline (looping back to `start` when `loop`).
    void gotoFrameAndPlay(int start);  // loops
    void gotoFrameAndPlay(int start, bool loop);
    // Plays frames start..end.
    void gotoFrameAndPlay(int start, int end, bool loop);
    void gotoFrameAndPlay(int start, int end, int current, bool loop);
    // Shows `frame` and stops there.
    void gotoFrameAndPause(int frame);
    void pause() { m_playing = false; }
    void resume() { m_playing = true; }
    bool isPlaying() const { return m_playing; }
    bool isLooping() const { return m_loop; }

    int getCurrentFrame() const;
    int getStartFrame() const { return m_start; }
    int getEndFrame() const { return m_end; }
    // Last frame of the timeline (from the file, or its last keyframe).
    int getDuration() const { return m_duration; }
    float getFrameRate() const { return m_desc.fps; }
    void setTimeSpeed(float speed) { m_speed = speed > 0 ? speed : 0; }
    float getTimeSpeed() const { return m_speed; }

    // Called each time the play head reaches the end of the range (once a loop).
    void setLastFrameCallFunc(std::function<void()> callback) { m_lastFrameCallback = std::move(callback); }
    void clearLastFrameCallFunc() { m_lastFrameCallback = nullptr; }

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }

private:
    ActionTimeline() = default;
    void apply(float frame);
    void reachEnd();

    layout::TimelineDesc m_desc;
    int m_duration = 0;
    int m_start = 0, m_end = 0;
    float m_frame = 0;  // play head, in frames (fractional between frames)
    bool m_playing = false;
    bool m_loop = false;
    float m_speed = 1;
    std::function<void()> m_lastFrameCallback;
};

}  // namespace timeline
}  // namespace engine
