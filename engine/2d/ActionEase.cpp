/*
 * Wraps an interval action and bends its progress over time. The wrapper keeps the clock: its
 * inherited step turns elapsed time into t, and the update of each easing class passes a reshaped
 * t to the inner action's update. The inner action's own step is not used, so it must be started
 * and stopped together with the wrapper. The wrapper holds a reference to it from initWithAction
 * until the destructor.
 */
#include "2d/ActionEase.h"

#include <cmath>
#include <new>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;

}  // namespace

ActionEase::~ActionEase() {
    // Null when initWithAction did not succeed.
    if (m_inner) m_inner->release();
}

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) return false;
    // The duration is copied once, so changing the inner action's duration later does not alter
    // the wrapper's.
    initWithDuration(action->getDuration());
    m_inner = action;
    m_inner->retain();
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Lets the inner action record its starting values, which its update relies on.
    m_inner->startWithTarget(target);
}

void ActionEase::stop() {
    m_inner->stop();
    ActionInterval::stop();
}

// `formula` is pasted into update and may use its parameter `t`. The clone wraps a clone of the
// inner action, so two copies share no running state.
#define ENGINE_EASE(Name, formula)                                                  \
    Name* Name::create(ActionInterval* action) {                                   \
        if (!action) return nullptr;                                               \
        Name* ease = new (std::nothrow) Name();                                    \
        if (ease && ease->initWithAction(action)) {                                \
            ease->autorelease();                                                   \
            return ease;                                                           \
        }                                                                          \
        delete ease;                                                               \
        return nullptr;                                                            \
    }                                                                              \
    Name* Name::clone() const { return create(m_inner->clone()); }                 \
    void Name::update(float t) { m_inner->update(formula); }

// At t = 0.5 the three curves give about 0.29, 0.71 and 0.5; all of them start at 0 and end at 1.
ENGINE_EASE(EaseSineIn, 1.0f - std::cos(t * kPi / 2))
ENGINE_EASE(EaseSineOut, std::sin(t * kPi / 2))
ENGINE_EASE(EaseSineInOut, -0.5f * (std::cos(kPi * t) - 1.0f))

}  // namespace engine
