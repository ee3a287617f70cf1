// Runs the actions of every node; the director steps it once a frame after the scheduler. Actions
// of a paused target (a node that is not running) wait. Starting or stopping actions from inside an
// action's step is safe. Main-thread only.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "base/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager() = default;
    ~ActionManager() override;

    // Starts `action` on `target` (the manager keeps a reference until the action is done).
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    // Drops the target's actions without stopping them (the target is being destroyed).
    void forgetTarget(Node* target);

    void update(float dt);

private:
    struct Entry {
        Action* action;  // retained
        Node* target;
    };
    void removeAt(size_t index, bool stop);
    std::vector<Entry> m_entries;  // in order of starting
    std::unordered_set<const Node*> m_pausedTargets;
};

}  // namespace engine
