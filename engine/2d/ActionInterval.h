// Actions over time: movement, scale, fade, blink, rotation, delay, and the composites sequence,
// spawn, repeat and repeat-for-ever.
#pragma once

#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "2d/Action.h"
#include "base/Types.h"

namespace engine {

// The actions of a list up to its first null (for the create(a, b, ..., nullptr) form).
std::vector<FiniteTimeAction*> untilNull(std::initializer_list<FiniteTimeAction*> actions);

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 m_delta, m_start;
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;

private:
    Vec2 m_end;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float m_endX = 1, m_endY = 1, m_startX = 1, m_startY = 1;
};

class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    ScaleBy* clone() const override;
    void startWithTarget(Node* target) override;

private:
    float m_byX = 1, m_byY = 1;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaDegrees);
    RotateBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float m_delta = 0, m_start = 0;
};

class RotateTo : public RotateBy {
public:
    static RotateTo* create(float duration, float degrees);
    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;

private:
    float m_end = 0;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t m_to = 255, m_from = 255;
};

// Fades to full opacity from wherever the node is.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
};

// Fades to transparent from wherever the node is.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

// Toggles visibility `times` times over the duration; restores the original visibility when stopped.
class Blink : public ActionInterval {
public:
    static Blink* create(float duration, int times);
    Blink* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

private:
    int m_times = 1;
    bool m_originalVisible = true;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
};

// Runs its actions one after the other. Zero-duration actions (call-backs) run exactly once, when
// the sequence reaches them.
class Sequence : public ActionInterval {
public:
    // Sequence::create(a, b, c) or, null-terminated, create(a, b, c, nullptr): the list ends at
    // the first null.
    template <typename... More>
    static Sequence* create(FiniteTimeAction* first, More... more) {
        return create(untilNull({first, static_cast<FiniteTimeAction*>(more)...}));
    }
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    ~Sequence() override;

private:
    std::vector<FiniteTimeAction*> m_actions;  // retained
    std::vector<float> m_starts;               // start time of each action
    size_t m_current = 0;
    bool m_currentStarted = false;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    // Like Sequence::create: the list ends at the first null.
    template <typename... More>
    static Spawn* create(FiniteTimeAction* first, More... more) {
        return create(untilNull({first, static_cast<FiniteTimeAction*>(more)...}));
    }
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    ~Spawn() override;

private:
    std::vector<FiniteTimeAction*> m_actions;  // retained
    std::vector<bool> m_finished;
};

class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    Repeat* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    ~Repeat() override;

private:
    FiniteTimeAction* m_inner = nullptr;  // retained
    unsigned int m_times = 1;
    unsigned int m_count = 0;
};

// Restarts its action whenever it ends; never done (stop it explicitly).
class RepeatForever : public Action {
public:
    static RepeatForever* create(ActionInterval* action);
    RepeatForever* clone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void stop() override;
    bool isDone() const override { return false; }
    ~RepeatForever() override;

private:
    ActionInterval* m_inner = nullptr;  // retained
};

}  // namespace engine
