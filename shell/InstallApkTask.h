// One "InstallApk" hand-over run on a worker, so that the screen goes on while the desktop
// downloads the package: its progress can be read at any time, it can be cancelled, and its
// outcome comes to the main thread through the scheduler's queue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "InstallApk.h"

namespace shell {

class InstallApkTask {
public:
    enum class Outcome { Installed, Failed, Cancelled };
    // Main thread.
    using Finished = std::function<void(Outcome outcome)>;

    InstallApkTask() = default;
    // Cancels a hand-over still running and waits for its worker; its outcome is not delivered.
    ~InstallApkTask();
    InstallApkTask(const InstallApkTask&) = delete;
    InstallApkTask& operator=(const InstallApkTask&) = delete;

    // Main thread. Starts the hand-over of url; false when one is running already or no thread
    // can be had. finished runs once, on the main thread, unless the task is destroyed first.
    bool Start(const std::string& url, Finished finished);
    // Main thread. Asks the running hand-over to stop; its outcome is then Cancelled.
    void Cancel();
    bool IsRunning() const { return m_running.load(); }
    // Bytes done and the total (-1 while not known) of the current or last hand-over.
    long long Done() const { return m_done.load(); }
    long long Total() const { return m_total.load(); }
    // Main thread, once the outcome came: where the desktop saved the package (empty when the
    // host installs it itself), and why a failed hand-over failed (may be empty).
    std::string SavedPath() const;
    std::string FailureText() const;

private:
    // Shared with the worker and its queued outcome: outlives the task when needed.
    struct Shared : InstallApkMonitor {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> dropped{false};  // the task is gone: the outcome is not delivered
        std::atomic<long long>* done = nullptr;   // the task's counters, while not dropped
        std::atomic<long long>* total = nullptr;
        void OnProgress(long long d, long long t) override;
        bool IsCancelled() const override { return cancelled.load(); }
        void OnSaved(const std::string& path) override;
        void OnFailed(const std::string& why) override;
        mutable std::mutex mutex;  // guards saved and failure
        std::string saved;         // guarded by mutex; written by the worker
        std::string failure;       // guarded by mutex; written by the worker
    };

    std::shared_ptr<Shared> m_shared;  // main thread; the current hand-over's
    std::thread m_worker;              // main thread: started by Start, joined by Start and the destructor
    std::atomic<bool> m_running{false};  // set by Start, cleared on the main thread with the outcome
    std::atomic<long long> m_done{0};    // written by the worker
    std::atomic<long long> m_total{-1};  // written by the worker
};

}  // namespace shell
