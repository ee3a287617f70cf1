// The scheduler: per-frame updates, named timers and the queue of functions to run on the main
// thread. Everything but performFunctionInMainThread is main-thread only.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Ref;

// Repeat count meaning "for ever".
constexpr unsigned int kRepeatForever = 0xfffffffe;

class Scheduler {
public:
    using TimerCallback = std::function<void(float dt)>;

    // Named timer on a target: fires every `interval` seconds (0: every frame) after `delay`,
    // `repeat` more times after the first (kRepeatForever for ever). Scheduling a key that exists on
    // the target only updates its interval.
    void schedule(TimerCallback callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    void schedule(TimerCallback callback, void* target, float interval, bool paused,
                  const std::string& key);
    void scheduleOnce(TimerCallback callback, void* target, float delay, const std::string& key);
    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    // Per-frame update of a target, called before the timers of the frame, lower priority first.
    void scheduleUpdate(TimerCallback callback, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);

    // Paused targets keep their timers and update but are not called until resumed.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;
    // Removes every timer and update of every target (the director's end).
    void unscheduleAll();

    // Thread-safe: queue a function to run on the main thread. The queue is drained once per frame,
    // in the order functions were queued, before the timers run.
    void performFunctionInMainThread(std::function<void()> function);
    // Runs what is queued now (functions queued while draining wait for the next frame).
    void runFunctionsInMainThread();

    // One frame: runs the main-thread queue, then the per-frame updates, then the timers due after
    // dt more seconds (called by the director once a frame). Callbacks may schedule and unschedule
    // freely: entries added during the frame start on the next one, removed ones are not called.
    void update(float dt);

    Scheduler();
    ~Scheduler();

private:
    struct Impl;
    Impl* m_impl;  // main-thread only
    std::mutex m_functionsMutex;                       // guards m_functionsToPerform
    std::vector<std::function<void()>> m_functionsToPerform;
};

}  // namespace engine
