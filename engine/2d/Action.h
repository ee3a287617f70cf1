// Actions change a node over time. Run one with Node::runAction; the action manager steps it once
// a frame until it is done. An action runs on one node at a time; clone() gives a fresh copy.
#pragma once

#include "base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual Action* clone() const = 0;
    virtual void startWithTarget(Node* target);
    // Ends the action early or after its last step; the target is forgotten.
    virtual void stop();
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    // Sets the state at progress t (0..1).
    virtual void update(float t) { (void)t; }
    virtual bool isDone() const { return true; }

    Node* getTarget() const { return m_target; }
    Node* getOriginalTarget() const { return m_originalTarget; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    Action() = default;
    Node* m_target = nullptr;          // null once stopped
    Node* m_originalTarget = nullptr;  // the node it was started on
    int m_tag = INVALID_TAG;

private:
    friend class ActionManager;
    bool m_managed = false;  // registered with the action manager
};

// An action of known duration (seconds).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    void setDuration(float duration) { m_duration = duration < 0 ? 0 : duration; }
    FiniteTimeAction* clone() const override = 0;

protected:
    float m_duration = 0;
};

// Runs over its duration: each step adds dt and calls update(elapsed / duration), 1 at the end.
class ActionInterval : public FiniteTimeAction {
public:
    ActionInterval* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float getElapsed() const { return m_elapsed; }

protected:
    bool initWithDuration(float duration);
    float m_elapsed = 0;
};

// Happens at once, on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return m_done; }

private:
    bool m_done = false;
};

}  // namespace engine
