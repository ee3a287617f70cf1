// One thread that runs blocking jobs (a live-server start) one after another, in the order they
// were handed over, so that the main thread never waits for a peer. A job hands its outcome to the
// main thread through the scheduler's queue itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace account {

class SerialWorker {
public:
    SerialWorker() = default;
    // Runs the jobs already handed over, then ends the thread.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Any thread but the worker's own. The thread starts with the first job. False when no thread
    // can be had (the job is dropped).
    bool Post(std::function<void()> job);

private:
    void Loop();

    std::mutex m_mutex;                         // guards m_jobs, m_stopping and m_thread's start
    std::condition_variable m_cv;               // signals: a job arrived, stopping
    std::deque<std::function<void()>> m_jobs;   // guarded by m_mutex
    bool m_stopping = false;                    // guarded by m_mutex
    std::thread m_thread;                       // started under m_mutex, joined by the destructor
};

}  // namespace account
