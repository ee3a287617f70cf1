// Scene transitions: the entering scene slides in over `duration` seconds while the leaving one
// slides out. Used with Director::replaceScene (or pushScene). The entering scene gets onEnter when
// the transition starts; at the end the leaving scene gets onExit and then the entering scene
// onEnterTransitionDidFinish. New input is not delivered while a transition runs.
#pragma once

#include <new>

#include "2d/Scene.h"

namespace engine {

class TransitionScene : public Scene {
public:
    Scene* getInScene() const { return m_inScene; }
    Scene* getOutScene() const { return m_outScene; }
    float getDuration() const { return m_duration; }
    bool isFinished() const { return m_finished; }
    const char* getTypeName() const override { return "TransitionScene"; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void update(float dt) override;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint32_t parentFlags) override;
    void collectDrawOrder(std::vector<Node*>& out) override;

    // Ends the transition now (the director switches to the entering scene this frame).
    void finish();
    // Whether the leaving scene is cleaned up at the end (true for replace, false for push).
    void setSendCleanupToOutScene(bool cleanup) { m_cleanupOutScene = cleanup; }

protected:
    TransitionScene() = default;
    ~TransitionScene() override;
    bool initWithDuration(float duration, Scene* scene);
    // Places both scenes for progress p (0..1).
    virtual void updateProgress(float p) = 0;
    // Moves the entering scene from (fromX, fromY) screen sizes away to the origin for progress p;
    // the leaving scene moves the same way, out through the opposite edge.
    void slide(float p, float fromX, float fromY);

    Scene* m_inScene = nullptr;   // retained
    Scene* m_outScene = nullptr;  // retained; null when there was no running scene

private:
    float m_duration = 0;
    float m_elapsed = 0;
    bool m_finished = false;
    bool m_cleanupOutScene = true;
};

// Slides the entering scene in from the edge at (FromX, FromY), each -1, 0 or 1 screen sizes; the
// leaving scene goes out through the opposite edge.
template <int FromX, int FromY>
class TransitionSlideIn : public TransitionScene {
public:
    static TransitionSlideIn* create(float duration, Scene* scene) {
        TransitionSlideIn* transition = new (std::nothrow) TransitionSlideIn();
        if (transition && transition->initWithDuration(duration, scene)) {
            transition->autorelease();
            return transition;
        }
        delete transition;
        return nullptr;
    }

protected:
    void updateProgress(float p) override { slide(p, float(FromX), float(FromY)); }
};

using TransitionSlideInL = TransitionSlideIn<-1, 0>;  // from the left edge
using TransitionSlideInR = TransitionSlideIn<1, 0>;   // from the right edge
using TransitionSlideInT = TransitionSlideIn<0, 1>;   // from the top edge
using TransitionSlideInB = TransitionSlideIn<0, -1>;  // from the bottom edge

}  // namespace engine
