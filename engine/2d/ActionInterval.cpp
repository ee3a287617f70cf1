/*
 * Implements the actions that run over time and those that combine others. The simple ones record
 * the node's state in startWithTarget and compute each value from that start and t, so they have
 * to be started before update. The combining ones hold references to their inner actions, turn t
 * back into their own time or run count, and start, update and stop the inner actions themselves.
 * A call-back inside may stop the whole action in mid-update, so their loops check m_target again
 * after each inner call.
 */
#include "2d/ActionInterval.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "2d/Node.h"

namespace engine {

namespace {

// A sub-action within this margin of its end counts as finished (frame times are float sums).
constexpr float kEpsilon = 1e-5f;

// Common end of the create methods: a good action is returned autoreleased, a failed one is
// deleted. A null action is fine, as deleting null does nothing.
template <typename T>
T* finish(T* action, bool ok) {
    if (action && ok) {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

// The list holds no references of its own; the create call that receives it retains the copies.
std::vector<FiniteTimeAction*> cloneAll(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<FiniteTimeAction*> copies;
    for (FiniteTimeAction* a : actions) copies.push_back(a->clone());
    return copies;
}

}  // namespace

// Supports lists closed by a null: {a, b, null, c} yields {a, b}. Nothing is retained here.
std::vector<FiniteTimeAction*> untilNull(std::initializer_list<FiniteTimeAction*> actions) {
    std::vector<FiniteTimeAction*> list;
    for (FiniteTimeAction* a : actions) {
        if (!a) break;
        list.push_back(a);
    }
    return list;
}

// --- MoveBy / MoveTo --------------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    MoveBy* a = new (std::nothrow) MoveBy();
    if (a) a->m_delta = delta;
    return finish(a, a && a->initWithDuration(duration));
}
MoveBy* MoveBy::clone() const { return create(m_duration, m_delta); }
// The start is read here and not in create, so the move begins wherever the node is at that
// moment, also on a repeated run.
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}
// Computes from the recorded start instead of adding steps, so rounding does not build up. Start x
// 10 and delta 100 give 35 at t = 0.25. Position changes made by others in the meantime are
// overwritten.
void MoveBy::update(float t) {
    if (m_target) m_target->setPosition(m_start + m_delta * t);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    MoveTo* a = new (std::nothrow) MoveTo();
    if (a) a->m_end = position;
    return finish(a, a && a->initWithDuration(duration));
}
MoveTo* MoveTo::clone() const { return create(m_duration, m_end); }
// The base call must come first because it fills m_start. From then on the inherited update does
// the moving, and each start derives a new delta.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    m_delta = m_end - m_start;
}

// --- ScaleTo / ScaleBy ------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }
ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    ScaleTo* a = new (std::nothrow) ScaleTo();
    if (a) {
        a->m_endX = scaleX;
        a->m_endY = scaleY;
    }
    return finish(a, a && a->initWithDuration(duration));
}
ScaleTo* ScaleTo::clone() const { return create(m_duration, m_endX, m_endY); }
// Only the end is fixed at creation; the start is whatever scale the node has now.
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (m_target)
        m_target->setScale(m_startX + (m_endX - m_startX) * t, m_startY + (m_endY - m_startY) * t);
}

ScaleBy* ScaleBy::create(float duration, float scale) { return create(duration, scale, scale); }
ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    ScaleBy* a = new (std::nothrow) ScaleBy();
    if (a) {
        a->m_byX = scaleX;
        a->m_byY = scaleY;
    }
    return finish(a, a && a->initWithDuration(duration));
}
ScaleBy* ScaleBy::clone() const { return create(m_duration, m_byX, m_byY); }
// Turns the factor into an end value: a start of 2 and a factor of 1.5 give an end of 3. The
// factor is kept apart from the end, so a repeated run multiplies again: by 2, twice, takes 1 to 2
// and then to 4.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    m_endX = m_startX * m_byX;
    m_endY = m_startY * m_byY;
}

// --- RotateBy / RotateTo ----------------------------------------------------------------------

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    RotateBy* a = new (std::nothrow) RotateBy();
    if (a) a->m_delta = deltaDegrees;
    return finish(a, a && a->initWithDuration(duration));
}
RotateBy* RotateBy::clone() const { return create(m_duration, m_delta); }
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getRotation();
}
// Like MoveBy, this sets an absolute value from the recorded start on every call.
void RotateBy::update(float t) {
    if (m_target) m_target->setRotation(m_start + m_delta * t);
}

RotateTo* RotateTo::create(float duration, float degrees) {
    RotateTo* a = new (std::nothrow) RotateTo();
    if (a) a->m_end = degrees;
    return finish(a, a && a->initWithDuration(duration));
}
RotateTo* RotateTo::clone() const { return create(m_duration, m_end); }
void RotateTo::startWithTarget(Node* target) {
    RotateBy::startWithTarget(target);
    // The short way round.
    float delta = std::fmod(m_end - m_start, 360.0f);
    // fmod leaves a value between -360 and 360, so one correction is enough. From 10 to 350 the
    // difference 340 becomes -20; from 350 to 10, -340 becomes 20 and the node ends at 370, the
    // same direction as 10. Exactly 180 either way is kept.
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    m_delta = delta;
}

// --- Fades ------------------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    FadeTo* a = new (std::nothrow) FadeTo();
    if (a) a->m_to = opacity;
    return finish(a, a && a->initWithDuration(duration));
}
FadeTo* FadeTo::clone() const { return create(m_duration, m_to); }
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getOpacity();
}
void FadeTo::update(float t) {
    if (!m_target) return;
    float value = m_from + (static_cast<float>(m_to) - m_from) * t;
    // Clamping comes before the cast, since converting a float outside the range of uint8_t is
    // undefined. Rounding goes to the nearest value: from 255 to 0, t = 0.5 gives 127.5 and so
    // 128.
    m_target->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))));
}

// A fade to 255 from the node's current opacity, not from 0: a node that is already opaque shows
// no change.
FadeIn* FadeIn::create(float duration) {
    FadeIn* a = new (std::nothrow) FadeIn();
    if (a) a->m_to = 255;
    return finish(a, a && a->initWithDuration(duration));
}
FadeIn* FadeIn::clone() const { return create(m_duration); }

FadeOut* FadeOut::create(float duration) {
    FadeOut* a = new (std::nothrow) FadeOut();
    if (a) a->m_to = 0;
    return finish(a, a && a->initWithDuration(duration));
}
FadeOut* FadeOut::clone() const { return create(m_duration); }

// --- Blink ------------------------------------------------------------------------------------

Blink* Blink::create(float duration, int times) {
    Blink* a = new (std::nothrow) Blink();
    // At least one blink, which also keeps the division by m_times in update valid.
    if (a) a->m_times = std::max(1, times);
    return finish(a, a && a->initWithDuration(duration));
}
Blink* Blink::clone() const { return create(m_duration, m_times); }
void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_originalVisible = target->isVisible();
}
void Blink::update(float t) {
    if (!m_target) return;
    // The end restores the visibility found at the start, so a node that was hidden before ends
    // hidden.
    if (t >= 1.0f) {
        m_target->setVisible(m_originalVisible);
        return;
    }
    // Each of the `times` slices is half hidden, half shown.
    float slice = 1.0f / m_times;
    // With two blinks a slice is 0.5: t = 0.6 lies 0.1 into the second slice and hides the node, t
    // = 0.8 lies 0.3 into it and shows it.
    float within = std::fmod(t, slice);
    m_target->setVisible(within > slice / 2);
}
void Blink::stop() {
    // Restores visibility when stopped halfway. It has to happen before the base call, which
    // clears m_target.
    if (m_target) m_target->setVisible(m_originalVisible);
    ActionInterval::stop();
}

// --- DelayTime --------------------------------------------------------------------------------

DelayTime* DelayTime::create(float duration) {
    DelayTime* a = new (std::nothrow) DelayTime();
    return finish(a, a && a->initWithDuration(duration));
}
DelayTime* DelayTime::clone() const { return create(m_duration); }

// --- Sequence ---------------------------------------------------------------------------------

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    // Checked before anything is retained or allocated, so a null entry leaves nothing to undo.
    for (FiniteTimeAction* a : actions)
        if (!a) return nullptr;
    Sequence* seq = new (std::nothrow) Sequence();
    if (!seq) return nullptr;
    float total = 0;
    for (FiniteTimeAction* a : actions) {
        a->retain();
        seq->m_actions.push_back(a);
        // Each start is the sum of the durations before it: durations 1, 0 and 2 give starts 0, 1
        // and 1 and a total of 3.
        seq->m_starts.push_back(total);
        total += a->getDuration();
    }
    return finish(seq, seq->initWithDuration(total));
}

Sequence::~Sequence() {
    for (FiniteTimeAction* a : m_actions) a->release();
}

Sequence* Sequence::clone() const { return create(cloneAll(m_actions)); }

// No inner action is started yet; update starts each one when its turn comes.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_current = 0;
    m_currentStarted = false;
}

// Catches up on all actions whose time has passed, in order, even when one frame spans several.
// With durations 1 and 2, t = 0.5 means now = 1.5: the first is brought to 1 and stopped, then the
// second is started and updated to 0.25.
void Sequence::update(float t) {
    float now = t * m_duration;
    while (m_current < m_actions.size() && m_target) {
        FiniteTimeAction* action = m_actions[m_current];
        float start = m_starts[m_current];
        float end = start + action->getDuration();
        if (!m_currentStarted) {
            if (t < 1.0f && now + kEpsilon < start) break;
            // Started only now, so that it reads the node's state as the previous action left it.
            action->startWithTarget(m_target);
            m_currentStarted = true;
        }
        // Testing t as well makes the last update finish everything, whatever rounding did to
        // `now`, and also covers a total duration of 0.
        if (t >= 1.0f || now + kEpsilon >= end) {
            action->update(1.0f);
            action->stop();
            ++m_current;
            m_currentStarted = false;
            continue;  // a call-back may have stopped us: the loop checks m_target
        }
        // The duration is above 0 here: an action of length 0 ends where it starts and was
        // finished by the branch above.
        action->update((now - start) / action->getDuration());
        break;
    }
}

void Sequence::stop() {
    // Only an inner action that has been started is stopped; those still waiting were not touched.
    if (m_current < m_actions.size() && m_currentStarted) m_actions[m_current]->stop();
    m_currentStarted = false;
    // Past the end, so a later update finds nothing to do until the next start.
    m_current = m_actions.size();
    ActionInterval::stop();
}

// --- Spawn ------------------------------------------------------------------------------------

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    for (FiniteTimeAction* a : actions)
        if (!a) return nullptr;
    Spawn* spawn = new (std::nothrow) Spawn();
    if (!spawn) return nullptr;
    // The longest action sets the length of the whole: durations 1 and 3 give 3.
    float longest = 0;
    for (FiniteTimeAction* a : actions) {
        a->retain();
        spawn->m_actions.push_back(a);
        longest = std::max(longest, a->getDuration());
    }
    spawn->m_finished.assign(actions.size(), false);
    return finish(spawn, spawn->initWithDuration(longest));
}

Spawn::~Spawn() {
    for (FiniteTimeAction* a : m_actions) a->release();
}

Spawn* Spawn::clone() const { return create(cloneAll(m_actions)); }

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_finished.assign(m_actions.size(), false);
    // All begin together, in list order, so each reads its starting values before any of them is
    // updated.
    for (FiniteTimeAction* a : m_actions) a->startWithTarget(target);
}

// Each action gets progress on its own scale. With durations 1 and 3, t = 0.5 means now = 1.5: the
// first is finished, the second is updated to 0.5.
void Spawn::update(float t) {
    float now = t * m_duration;
    for (size_t i = 0; i < m_actions.size() && m_target; ++i) {
        if (m_finished[i]) continue;
        FiniteTimeAction* action = m_actions[i];
        float duration = action->getDuration();
        if (t >= 1.0f || now + kEpsilon >= duration) {
            // Marked before the update, because a call-back in it may call stop, which then passes
            // over this action and leaves the stopping to the line below.
            m_finished[i] = true;
            action->update(1.0f);
            action->stop();
        } else {
            action->update(now / duration);
        }
    }
}

// Stops just the actions still unfinished. Setting the flags also keeps a later update from
// touching them.
void Spawn::stop() {
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (!m_finished[i]) {
            m_finished[i] = true;
            m_actions[i]->stop();
        }
    ActionInterval::stop();
}

// --- Repeat -----------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) return nullptr;
    Repeat* repeat = new (std::nothrow) Repeat();
    if (!repeat) return nullptr;
    repeat->m_inner = action;
    action->retain();
    repeat->m_times = times;
    // With `times` 0 the duration is 0 and the inner action is not started at all.
    return finish(repeat, repeat->initWithDuration(action->getDuration() * times));
}

Repeat::~Repeat() {
    if (m_inner) m_inner->release();
}

Repeat* Repeat::clone() const { return create(m_inner->clone(), m_times); }

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_count = 0;
    if (m_times > 0) m_inner->startWithTarget(target);
}

void Repeat::update(float t) {
    float runs = t * m_times;  // progress counted in whole runs of the inner action
    // Finishes every run that has been completed since the last update. With 3 runs, t = 0.5 gives
    // runs = 1.5: the first run is closed, then the second is updated to 0.5.
    while (m_count < m_times && m_target && (t >= 1.0f || runs + kEpsilon >= m_count + 1.0f)) {
        m_inner->update(1.0f);
        m_inner->stop();
        ++m_count;
        // Restarting makes the inner action read the node again, so a repeated MoveBy goes on from
        // where the last run ended.
        if (m_count < m_times && m_target) m_inner->startWithTarget(m_target);
    }
    // A run may be closed slightly early by kEpsilon, which leaves runs just below m_count; the
    // clamp turns that into 0.
    if (m_count < m_times && m_target) m_inner->update(std::clamp(runs - m_count, 0.0f, 1.0f));
}

void Repeat::stop() {
    // After the last run the inner action has already been stopped in update, so it is not stopped
    // again.
    if (m_count < m_times) {
        m_inner->stop();
        m_count = m_times;
    }
    ActionInterval::stop();
}

// --- RepeatForever ----------------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    RepeatForever* repeat = new (std::nothrow) RepeatForever();
    if (!repeat) return nullptr;
    repeat->m_inner = action;
    action->retain();
    // No duration is set, as step restarts the inner action instead of coming to an end.
    repeat->autorelease();
    return repeat;
}

RepeatForever::~RepeatForever() {
    if (m_inner) m_inner->release();
}

RepeatForever* RepeatForever::clone() const { return create(m_inner->clone()); }

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void RepeatForever::step(float dt) {
    if (!m_target) return;
    m_inner->step(dt);
    // The target is checked again because the inner step may have stopped this action. With an
    // inner duration of 1, an elapsed time of 0.95 and dt 0.1, the run ends 0.05 over and the next
    // one begins with a step of 0.05.
    if (m_target && m_inner->isDone()) {
        // Carry the overshoot into the next run so the rhythm does not drift.
        float over = std::max(0.0f, m_inner->getElapsed() - m_inner->getDuration());
        m_inner->stop();
        m_inner->startWithTarget(m_target);
        // With a duration of 0 the whole elapsed time would count as overshoot, so nothing is
        // carried over then.
        if (over > 0 && m_inner->getDuration() > 0) m_inner->step(over);
    }
}

void RepeatForever::stop() {
    // The inner action is stopped too, so that it also lets go of the node.
    m_inner->stop();
    Action::stop();
}

}  // namespace engine
