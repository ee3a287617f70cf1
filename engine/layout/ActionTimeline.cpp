/*
 * Plays keyframe tracks on a node tree. The goto methods set the range and play head, step() moves
 * the head by time, and both show the result through apply(), which finds each track's node by
 * name and writes the blended value to it. When the head reaches the end of the range, reachEnd()
 * shows the end frame, then wraps or stops, and calls the last-frame callback as its final act.
 * Keyframes of a track must be in ascending frame order, since the code searches them by bisection
 * and takes the last as the latest.
 */
#include "layout/ActionTimeline.h"

#include <algorithm>
#include <cmath>

#include "2d/Node.h"
#include "render/Sprite.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

namespace engine {
namespace timeline {

using layout::Ease;
using layout::KeyFrame;
using layout::Track;
using layout::TrackProperty;

namespace {
constexpr float kPi = 3.14159265358979323846f;

// Maps linear progress 0..1 to eased progress: at 0.5, EASE_IN gives about 0.29, EASE_OUT about
// 0.71 and EASE_IN_OUT 0.5. STEP stays at 0, which holds the earlier keyframe's value until the
// next one is reached.
float eased(Ease ease, float t) {
    switch (ease) {
        case Ease::EASE_IN: return 1.0f - std::cos(t * kPi / 2);
        case Ease::EASE_OUT: return std::sin(t * kPi / 2);
        case Ease::EASE_IN_OUT: return -0.5f * (std::cos(kPi * t) - 1.0f);
        case Ease::STEP: return 0.0f;
        case Ease::LINEAR: break;
    }
    return t;
}

Node* findNode(Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    return root->getChildByNameRecursive(name);
}

uint8_t byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }
}  // namespace

ActionTimeline* ActionTimeline::create(const layout::TimelineDesc& desc) {
    auto* timeline = new (std::nothrow) ActionTimeline();
    if (!timeline) return nullptr;
    timeline->m_desc = desc;
    int last = 0;
    for (const Track& track : desc.tracks)
        if (!track.frames.empty()) last = std::max(last, track.frames.back().frame);
    timeline->m_duration = desc.end >= 0 ? desc.end : last;
    timeline->m_start = std::clamp(desc.start, 0, timeline->m_duration);
    timeline->m_end = timeline->m_duration;
    timeline->m_frame = float(timeline->m_start);
    timeline->autorelease();
    return timeline;
}

// The copy is built afresh from the description, so it begins stopped at the description's start
// frame; the callback is the one thing carried over.
ActionTimeline* ActionTimeline::clone() const {
    ActionTimeline* copy = create(m_desc);
    if (copy) copy->m_lastFrameCallback = m_lastFrameCallback;
    return copy;
}

void ActionTimeline::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    apply(m_frame);
}

int ActionTimeline::getCurrentFrame() const { return int(std::floor(m_frame)); }

void ActionTimeline::gotoFrameAndPlay(int start) { gotoFrameAndPlay(start, true); }

void ActionTimeline::gotoFrameAndPlay(int start, bool loop) { gotoFrameAndPlay(start, m_duration, start, loop); }

void ActionTimeline::gotoFrameAndPlay(int start, int end, bool loop) { gotoFrameAndPlay(start, end, start, loop); }

void ActionTimeline::gotoFrameAndPlay(int start, int end, int current, bool loop) {
    m_start = std::clamp(start, 0, layout::Limits::kMaxFrame);
    // Clamping against the already clamped m_start keeps m_start <= m_end, which the next clamp
    // needs for valid bounds.
    m_end = std::clamp(end, m_start, layout::Limits::kMaxFrame);
    m_frame = float(std::clamp(current, m_start, m_end));
    m_loop = loop;
    m_playing = true;
    apply(m_frame);
}

void ActionTimeline::gotoFrameAndPause(int frame) {
    // The play range is left alone, so after resume() a frame past m_end goes to reachEnd() on the
    // next effective step.
    m_frame = float(std::clamp(frame, 0, layout::Limits::kMaxFrame));
    m_playing = false;
    apply(m_frame);
}

void ActionTimeline::step(float dt) {
    if (!m_playing || !m_target || dt <= 0) return;
    m_frame += dt * m_desc.fps * m_speed;
    if (m_frame < float(m_end)) {
        apply(m_frame);
        return;
    }
    reachEnd();
}

void ActionTimeline::reachEnd() {
    float overshoot = m_frame - float(m_end);
    // Shows the exact end frame even if the step jumped past it, so the final pose is not lost.
    apply(float(m_end));
    if (!m_loop) {
        m_frame = float(m_end);
        m_playing = false;
    } else {
        float range = float(m_end - m_start);
        // Carries the overshoot into the next loop: in the range 10..40, a head at 43 wraps to 13.
        // A head at 105 wraps to 15, with one callback for the whole jump. An empty range skips
        // fmod, which would give NaN for a zero divisor.
        m_frame = float(m_start) + (range > 0 ? std::fmod(overshoot, range) : 0.0f);
    }
    // The callback may stop this action, replay it or tear the tree down: nothing is touched after.
    if (m_lastFrameCallback) {
        // The extra reference keeps this object alive if the callback drops the others, and the
        // local copy keeps the function alive if the callback replaces or clears
        // m_lastFrameCallback.
        retain();
        auto callback = m_lastFrameCallback;
        callback();
        release();
    }
}

void ActionTimeline::apply(float frame) {
    if (!m_target) return;
    for (const Track& track : m_desc.tracks) {
        if (track.frames.empty()) continue;
        Node* node = findNode(m_target, track.node);
        if (!node) continue;
        // The keyframe at or before `frame` and the one after it.
        auto after = std::upper_bound(track.frames.begin(), track.frames.end(), frame,
                                      [](float f, const KeyFrame& k) { return f < float(k.frame); });
        // Before its first keyframe a property keeps what the node has.
        if (after == track.frames.begin()) continue;
        const KeyFrame& a = *(after - 1);
        // Past the last keyframe b is a, so t stays 0 and the last value is held.
        const KeyFrame& b = after == track.frames.end() ? a : *after;
        float t = 0;
        // The ease of the earlier keyframe shapes the stretch up to the next. With values 100 at
        // frame 10 and 200 at frame 20, frame 15 gives t = 0.5 and 150 when linear.
        if (&a != &b && b.frame > a.frame) t = eased(a.ease, (frame - float(a.frame)) / float(b.frame - a.frame));
        auto mix = [&](int i) { return a.values[i] + (b.values[i] - a.values[i]) * t; };
        switch (track.property) {
            case TrackProperty::POSITION: node->setPosition(mix(0), mix(1)); break;
            case TrackProperty::SCALE: node->setScale(mix(0), mix(1)); break;
            case TrackProperty::ROTATION: node->setRotation(mix(0)); break;
            case TrackProperty::OPACITY: node->setOpacity(byte(mix(0))); break;
            case TrackProperty::COLOR: node->setColor(Color3B(byte(mix(0)), byte(mix(1)), byte(mix(2)))); break;
            // Visibility and pictures cannot be blended, so they take the earlier keyframe's value
            // and switch when the next one is reached.
            case TrackProperty::VISIBLE: node->setVisible(a.values[0] != 0); break;
            case TrackProperty::PICTURE:
                if (auto* image = dynamic_cast<ui::ImageView*>(node)) {
                    // apply() runs on each playing step, so comparing names first avoids setting
                    // the same picture every time.
                    if (image->getRenderFile() != a.picture) image->loadTexture(a.picture);
                } else if (auto* button = dynamic_cast<ui::Button*>(node)) {
                    if (button->getNormalFile() != a.picture) button->loadTextureNormal(a.picture);
                } else if (auto* sprite = dynamic_cast<Sprite*>(node)) {
                    if (sprite->getFileName() != a.picture) sprite->setTexture(a.picture);
                }
                break;
        }
    }
}

}  // namespace timeline
}  // namespace engine
