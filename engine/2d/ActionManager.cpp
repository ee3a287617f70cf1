/*
 * Keeps a flat list of running actions paired with their targets and advances them once per
 * update. An action enters through addAction, which retains it, sets m_managed and starts it; it
 * leaves through removeAt, the one place that erases an entry, clears the flag and drops the
 * reference. The other methods rely on m_managed to spot actions that ended in the middle of a
 * frame. Pausing is kept per target in a separate set, so it also covers actions added later.
 */
#include "2d/ActionManager.h"

#include <algorithm>

#include "2d/Action.h"
#include "2d/Node.h"

namespace engine {

ActionManager::~ActionManager() { removeAllActions(); }

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    if (action->m_managed) return;  // already running
    action->m_managed = true;
    action->retain();
    // The entry goes in before startWithTarget, so an action that gets removed from inside its own
    // start is found and taken out.
    m_entries.push_back({action, target});
    if (paused) pauseTarget(target);
    action->startWithTarget(target);
}

void ActionManager::removeAt(size_t index, bool stop) {
    Action* action = m_entries[index].action;
    // The entry and the flag go first because stop() may call back into the manager: a nested
    // removeAction then sees m_managed false and returns. The release comes last since it may
    // delete the action.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    action->m_managed = false;
    if (stop) action->stop();
    action->release();
}

void ActionManager::removeAction(Action* action) {
    if (!action || !action->m_managed) return;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].action == action) {
            removeAt(i, true);
            return;
        }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    // stop() may remove further entries, so the list can shrink by more than one per pass;
    // checking i again keeps the index in range.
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

void ActionManager::pauseTarget(Node* target) { m_pausedTargets.insert(target); }

void ActionManager::resumeTarget(Node* target) { m_pausedTargets.erase(target); }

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
        if (!e.action->m_managed) continue;  // stopped by an earlier action this frame
        // (Re-read the target: the action may have been stopped and started elsewhere meanwhile.)
        Node* target = e.action->getOriginalTarget();
        if (!target || m_pausedTargets.count(target)) continue;
        // The target lives at least until its action has finished this step.
        target->retain();
        e.action->step(dt);
        // If step() already removed the action, m_managed is false and this call does nothing.
        if (e.action->isDone()) removeAction(e.action);
        target->release();
    }
    for (Entry& e : entries) e.action->release();
}

}  // namespace engine
