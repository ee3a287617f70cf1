/*
 * Actions that do their whole work in one update call and ignore the progress value. That call
 * comes from ActionInstant::step or directly from a containing action such as a sequence. Each
 * effect checks for a target or a function first, so an update after stop leaves the node alone.
 * The create methods return autoreleased objects, or null when allocation fails, and clone builds
 * a new action from the stored argument.
 */
#include "2d/ActionInstant.h"

#include <new>

#include "2d/Node.h"

namespace engine {

namespace {
template <typename T>
T* autoreleased(T* action) {
    // Lets a null from a failed allocation pass through to the caller.
    if (action) action->autorelease();
    return action;
}
}  // namespace

CallFunc* CallFunc::create(const std::function<void()>& function) {
    CallFunc* action = new (std::nothrow) CallFunc();
    if (action) action->m_function = function;
    return autoreleased(action);
}
// The function object is copied, but whatever it captured by pointer or reference stays shared
// with the original.
CallFunc* CallFunc::clone() const { return create(m_function); }
void CallFunc::update(float) {
    // Copy: the function may stop this action and so drop its own closure.
    std::function<void()> function = m_function;
    // An empty function is allowed and does nothing.
    if (function) function();
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& function) {
    CallFuncN* action = new (std::nothrow) CallFuncN();
    if (action) action->m_function = function;
    return autoreleased(action);
}
CallFuncN* CallFuncN::clone() const { return create(m_function); }
void CallFuncN::update(float) {
    // Copied for the same reason as in CallFunc::update.
    std::function<void(Node*)> function = m_function;
    // After stop the target is null and the call is left out, so the function is not handed a null
    // node.
    if (function && m_target) function(m_target);
}

Show* Show::create() { return autoreleased(new (std::nothrow) Show()); }
Show* Show::clone() const { return create(); }
void Show::update(float) {
    if (m_target) m_target->setVisible(true);
}

Hide* Hide::create() { return autoreleased(new (std::nothrow) Hide()); }
Hide* Hide::clone() const { return create(); }
void Hide::update(float) {
    if (m_target) m_target->setVisible(false);
}

Place* Place::create(const Vec2& position) {
    Place* action = new (std::nothrow) Place();
    if (action) action->m_position = position;
    return autoreleased(action);
}
Place* Place::clone() const { return create(m_position); }
void Place::update(float) {
    if (m_target) m_target->setPosition(m_position);
}

RemoveSelf* RemoveSelf::create() { return autoreleased(new (std::nothrow) RemoveSelf()); }
RemoveSelf* RemoveSelf::clone() const { return create(); }
// Removal may end the actions of the node, this one included, so nothing of the action is used
// after the call.
void RemoveSelf::update(float) {
    if (m_target) m_target->removeFromParent();
}

}  // namespace engine
