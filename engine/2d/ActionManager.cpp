#include "2d/ActionManager.h"

#include <algorithm>

#include "2d/Action.h"
#include "2d/Node.h"

namespace engine {

ActionManager::~ActionManager() { removeAllActions(); }

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    for (const Entry& e : m_entries)
        if (e.action == action) return;  // already running
    action->retain();
    m_entries.push_back({action, target});
    if (paused) pauseTarget(target);
    action->startWithTarget(target);
}

void ActionManager::removeAt(size_t index, bool stop) {
    Action* action = m_entries[index].action;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (stop) action->stop();
    action->release();
}

void ActionManager::removeAction(Action* action) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].action == action) {
            removeAt(i, true);
            return;
        }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    for (size_t i = m_entries.size(); i-- > 0;)
        if (i < m_entries.size() && m_entries[i].target == target) removeAt(i, true);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].target == target && m_entries[i].action->getTag() == tag) {
            removeAt(i, true);
            return;
        }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    for (size_t i = m_entries.size(); i-- > 0;)
        if (i < m_entries.size() && m_entries[i].target == target && m_entries[i].action->getTag() == tag)
            removeAt(i, true);
}

void ActionManager::removeAllActions() {
    while (!m_entries.empty()) removeAt(m_entries.size() - 1, true);
    m_pausedTargets.clear();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    for (const Entry& e : m_entries)
        if (e.target == target && e.action->getTag() == tag) return e.action;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    return static_cast<size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [target](const Entry& e) { return e.target == target; }));
}

void ActionManager::pauseTarget(Node* target) {
    if (std::find(m_pausedTargets.begin(), m_pausedTargets.end(), target) == m_pausedTargets.end())
        m_pausedTargets.push_back(target);
}

void ActionManager::resumeTarget(Node* target) {
    m_pausedTargets.erase(std::remove(m_pausedTargets.begin(), m_pausedTargets.end(), target),
                          m_pausedTargets.end());
}

void ActionManager::forgetTarget(Node* target) {
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].target == target) removeAt(i, false);
    resumeTarget(target);
}

void ActionManager::update(float dt) {
    // Step a copy: actions may start and stop actions (their own included) while stepping.
    std::vector<Entry> entries = m_entries;
    for (Entry& e : entries) e.action->retain();
    for (Entry& e : entries) {
        auto stillRunning = [this, &e] {
            return std::any_of(m_entries.begin(), m_entries.end(),
                               [&e](const Entry& x) { return x.action == e.action; });
        };
        if (!stillRunning()) continue;
        if (std::find(m_pausedTargets.begin(), m_pausedTargets.end(), e.target) != m_pausedTargets.end())
            continue;
        // The target lives at least until its action has finished this step.
        Node* target = e.target;
        target->retain();
        e.action->step(dt);
        if (e.action->isDone()) removeAction(e.action);
        target->release();
    }
    for (Entry& e : entries) e.action->release();
}

}  // namespace engine
