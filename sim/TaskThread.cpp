/*
 * Passes jobs to one worker thread through the single slot job_; busy_ is set at handover and
 * cleared after the job returns, and run, wait and the destructor block on it.
 */
#include "TaskThread.h"

namespace sim {

// The header declares thread_ last, so the mutex and flags exist before the loop starts.
TaskThread::TaskThread() : thread_([this] { loop(); }) {}

TaskThread::~TaskThread() {
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void TaskThread::run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !busy_; });
    job_ = std::move(job);
    busy_ = true;
    lock.unlock();
    cv_.notify_all();
}

void TaskThread::wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !busy_; });
}

bool TaskThread::idle() {
    std::lock_guard<std::mutex> lock(mu_);
    return !busy_;
}

void TaskThread::loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || (busy_ && job_); });
        if (stop_) return;
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        // Unlocked while the job runs, so idle() can answer meanwhile.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

}  // namespace sim
