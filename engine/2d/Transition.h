// Scene transitions: the entering scene slides in over `duration` seconds while the leaving one
// slides out. Used with Director::replaceScene (or pushScene). The entering scene gets onEnter when
// the transition starts; at the end the leaving scene gets onExit and then the entering scene
// onEnterTransitionDidFinish. New input is not delivered while a transition runs.
#pragma once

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

    Scene* m_inScene = nullptr;   // retained
    Scene* m_outScene = nullptr;  // retained; null when there was no running scene

private:
    float m_duration = 0;
    float m_elapsed = 0;
    bool m_finished = false;
    bool m_cleanupOutScene = true;
};

// Slides in from the left edge (the leaving scene goes out to the right).
class TransitionSlideInL : public TransitionScene {
public:
    static TransitionSlideInL* create(float duration, Scene* scene);

protected:
    void updateProgress(float p) override;
};

// Slides in from the right edge.
class TransitionSlideInR : public TransitionScene {
public:
    static TransitionSlideInR* create(float duration, Scene* scene);

protected:
    void updateProgress(float p) override;
};

// Slides in from the top edge.
class TransitionSlideInT : public TransitionScene {
public:
    static TransitionSlideInT* create(float duration, Scene* scene);

protected:
    void updateProgress(float p) override;
};

// Slides in from the bottom edge.
class TransitionSlideInB : public TransitionScene {
public:
    static TransitionSlideInB* create(float duration, Scene* scene);

protected:
    void updateProgress(float p) override;
};

}  // namespace engine
