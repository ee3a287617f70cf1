#include "2d/Action.h"

#include <algorithm>

namespace engine {

namespace {
// Float sums of frame times drift; an action within this margin of its end is done.
constexpr float kDoneEpsilon = 1e-5f;
}  // namespace

void Action::startWithTarget(Node* target) {
    m_target = target;
    m_originalTarget = target;
}

void Action::stop() { m_target = nullptr; }

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_elapsed = 0;
}

bool ActionInterval::initWithDuration(float duration) {
    setDuration(duration);
    m_elapsed = 0;
    return true;
}

void ActionInterval::step(float dt) {
    m_elapsed += std::max(0.0f, dt);
    float t = isDone() ? 1.0f : std::min(1.0f, m_elapsed / m_duration);
    update(t);
}

bool ActionInterval::isDone() const { return m_elapsed + kDoneEpsilon >= m_duration; }

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_done = false;
}

void ActionInstant::step(float dt) {
    (void)dt;
    m_done = true;
    update(1);
}

}  // namespace engine
