/*
 * Drives a frame of timed work: update() drains the function queue, calls the per-frame updates,
 * then fires the timers that are due. Vectors fix the calling order and maps give lookup, both
 * sharing the same objects. Removal erases the map entry at once but only flags the object, and
 * compact() sweeps it from the vector later, so callbacks may remove entries while update() walks
 * its copies. Targets are opaque addresses that are compared and never dereferenced.
 */
#include "base/Scheduler.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace engine {

namespace {

// Float time sums drift (30 x 1/30 is not exactly 1); a timer due within this margin fires now.
constexpr float kTimeEpsilon = 1e-4f;

// elapsed counts towards delay while useDelay is set, and towards interval afterwards.
struct Timer {
    Scheduler::TimerCallback callback;
    void* target = nullptr;
    std::string key;
    float interval = 0;
    unsigned int repeat = 0;  // further firings after the first
    float delay = 0;
    float elapsed = 0;
    unsigned int timesExecuted = 0;
    bool useDelay = false;
    bool removed = false;
};

struct Update {
    Scheduler::TimerCallback callback;
    void* target = nullptr;
    int priority = 0;
    unsigned long order = 0;
    bool removed = false;
};

}  // namespace

struct Scheduler::Impl {
    // Timers in the order they were scheduled; firing follows this order.
    std::vector<std::shared_ptr<Timer>> timers;
    std::map<std::pair<void*, std::string>, std::shared_ptr<Timer>> timerByKey;
    // Per-frame updates sorted by (priority, order of scheduling).
    std::vector<std::shared_ptr<Update>> updates;
    std::map<void*, std::shared_ptr<Update>> updateByTarget;
    // Pausing is per target, so one mark holds back its update and its timers together.
    std::set<const void*> pausedTargets;
    unsigned long nextOrder = 0;
    bool hasRemovedTimers = false;
    bool hasRemovedUpdates = false;

    bool isPaused(const void* target) const { return pausedTargets.count(target) != 0; }

    void removeTimer(const std::shared_ptr<Timer>& timer) {
        // Without this return, a second removal of a flagged timer could erase the map entry of a
        // newer timer with the same target and key.
        if (timer->removed) return;
        timer->removed = true;
        timerByKey.erase({timer->target, timer->key});
        hasRemovedTimers = true;
    }

    void compact() {
        if (hasRemovedTimers) {
            timers.erase(std::remove_if(timers.begin(), timers.end(),
                                        [](const std::shared_ptr<Timer>& t) { return t->removed; }),
                         timers.end());
            hasRemovedTimers = false;
        }
        if (hasRemovedUpdates) {
            updates.erase(std::remove_if(updates.begin(), updates.end(),
                                         [](const std::shared_ptr<Update>& u) { return u->removed; }),
                          updates.end());
            hasRemovedUpdates = false;
        }
    }
};

Scheduler::Scheduler() : m_impl(new Impl) {}

Scheduler::~Scheduler() { delete m_impl; }

void Scheduler::schedule(TimerCallback callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    if (!callback || key.empty()) return;
    auto found = m_impl->timerByKey.find({target, key});
    if (found != m_impl->timerByKey.end()) {
        // The existing timer keeps its callback, delay, repeat count and elapsed time. With its
        // delay over and 0.4 s elapsed, a change of interval from 1 to 0.5 makes it due 0.1 s
        // later.
        found->second->interval = std::max(0.0f, interval);
        return;
    }
    // Passing false does not resume a target that is already paused.
    if (paused) m_impl->pausedTargets.insert(target);
    auto timer = std::make_shared<Timer>();
    timer->callback = std::move(callback);
    timer->target = target;
    timer->key = key;
    timer->interval = std::max(0.0f, interval);
    timer->repeat = repeat;
    timer->delay = std::max(0.0f, delay);
    timer->useDelay = timer->delay > 0;
    m_impl->timers.push_back(timer);
    m_impl->timerByKey[{target, key}] = timer;
}

void Scheduler::schedule(TimerCallback callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(std::move(callback), target, interval, kRepeatForever, 0.0f, paused, key);
}

void Scheduler::scheduleOnce(TimerCallback callback, void* target, float delay, const std::string& key) {
    schedule(std::move(callback), target, 0.0f, 0, delay, false, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    auto found = m_impl->timerByKey.find({target, key});
    if (found == m_impl->timerByKey.end()) return;
    // The copy is needed because removeTimer() erases the map entry that found->second lives in,
    // which would leave its reference parameter dangling.
    m_impl->removeTimer(std::shared_ptr<Timer>(found->second));
}

void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto& timer : m_impl->timers)
        if (timer->target == target) m_impl->removeTimer(timer);
    unscheduleUpdate(target);
    // The mark is keyed by address, so one left behind would pause a later object that gets the
    // same address.
    m_impl->pausedTargets.erase(target);
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return m_impl->timerByKey.count({const_cast<void*>(target), key}) != 0;
}

void Scheduler::scheduleUpdate(TimerCallback callback, void* target, int priority, bool paused) {
    if (!callback) return;
    if (m_impl->updateByTarget.count(target)) return;  // one update per target
    if (paused) m_impl->pausedTargets.insert(target);
    auto update = std::make_shared<Update>();
    update->callback = std::move(callback);
    update->target = target;
    update->priority = priority;
    update->order = m_impl->nextOrder++;
    auto& list = m_impl->updates;
    // upper_bound places the new update behind those of equal priority, so ties run in scheduling
    // order: adding priority 0 to -1, 0, 5 puts it third, before 5.
    auto pos = std::upper_bound(list.begin(), list.end(), update,
                                [](const std::shared_ptr<Update>& a, const std::shared_ptr<Update>& b) {
                                    return a->priority < b->priority;
                                });
    list.insert(pos, update);
    m_impl->updateByTarget[target] = update;
}

void Scheduler::unscheduleUpdate(void* target) {
    auto found = m_impl->updateByTarget.find(target);
    if (found == m_impl->updateByTarget.end()) return;
    found->second->removed = true;
    m_impl->hasRemovedUpdates = true;
    m_impl->updateByTarget.erase(found);
}

void Scheduler::pauseTarget(void* target) { m_impl->pausedTargets.insert(target); }

void Scheduler::resumeTarget(void* target) { m_impl->pausedTargets.erase(target); }

bool Scheduler::isTargetPaused(const void* target) const { return m_impl->isPaused(target); }

// Called from a callback, this also silences the rest of the running frame, since the copies in
// update() share the flagged objects. Queued main-thread functions stay queued.
void Scheduler::unscheduleAll() {
    for (auto& timer : m_impl->timers) m_impl->removeTimer(timer);
    for (auto& update : m_impl->updates) update->removed = true;
    m_impl->hasRemovedUpdates = true;
    m_impl->updateByTarget.clear();
    m_impl->pausedTargets.clear();
    m_impl->compact();
}

void Scheduler::performFunctionInMainThread(std::function<void()> function) {
    if (!function) return;
    std::lock_guard<std::mutex> lock(m_functionsMutex);
    m_functionsToPerform.push_back(std::move(function));
}

void Scheduler::runFunctionsInMainThread() {
    std::vector<std::function<void()>> functions;
    {
        // Run outside the lock: a function may queue more (those wait for the next frame).
        std::lock_guard<std::mutex> lock(m_functionsMutex);
        functions.swap(m_functionsToPerform);
    }
    for (auto& function : functions) function();
}

void Scheduler::update(float dt) {
    if (dt < 0) dt = 0;
    runFunctionsInMainThread();

    // Work on copies: callbacks may schedule or unschedule anything. Entries added now wait for the
    // next frame; entries removed now are skipped.
    std::vector<std::shared_ptr<Update>> updates = m_impl->updates;
    for (auto& update : updates) {
        if (update->removed || m_impl->isPaused(update->target)) continue;
        TimerCallback callback = update->callback;  // survives an unschedule from inside
        callback(dt);
    }

    std::vector<std::shared_ptr<Timer>> timers = m_impl->timers;
    for (auto& timer : timers) {
        // Time does not build up while a target is paused, so the timer later goes on from where
        // it stood.
        if (timer->removed || m_impl->isPaused(timer->target)) continue;
        timer->elapsed += dt;
        float fireDt = 0;
        if (timer->useDelay) {
            // The delay replaces the first interval: with delay 2 and interval 1 the timer fires
            // at about 2 s, 3 s and 4 s.
            if (timer->elapsed + kTimeEpsilon < timer->delay) continue;
            fireDt = timer->elapsed;
            timer->elapsed = std::max(0.0f, timer->elapsed - timer->delay);
            timer->useDelay = false;
        } else {
            if (timer->elapsed + kTimeEpsilon < timer->interval) continue;
            fireDt = timer->elapsed;
            // Keep the remainder so a 1 s timer stays on a 1 s grid; at most one firing a frame.
            timer->elapsed = timer->interval > 0 ? std::max(0.0f, timer->elapsed - timer->interval) : 0;
            // Drops the backlog of a long frame: with interval 1, an elapsed time of 2.5 leaves
            // 1.5, which becomes 0 instead of firing again next frame. An elapsed time of 1.2
            // leaves 0.2, so the next firing is 0.8 s away.
            if (timer->elapsed >= timer->interval) timer->elapsed = 0;
        }
        // repeat excludes the first firing, so repeat 2 fires with timesExecuted at 0, 1 and 2,
        // and the third is the last.
        bool last = timer->repeat != kRepeatForever && timer->timesExecuted >= timer->repeat;
        ++timer->timesExecuted;
        // Removal comes before the call so that the callback can schedule the same key again;
        // otherwise schedule() would find this timer and only change its interval.
        if (last) m_impl->removeTimer(timer);
        TimerCallback callback = timer->callback;
        callback(fireDt);
    }
    m_impl->compact();
}

}  // namespace engine
