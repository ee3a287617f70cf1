/*
 * Feeds a mutex-guarded queue to one lazily started thread, which drains it before the
 * destructor's join returns.
 */
#include "SerialWorker.h"

#include <system_error>

namespace account {

SerialWorker::~SerialWorker() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool SerialWorker::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return false;
        if (!m_thread.joinable()) {
            try {
                // The new thread blocks on m_mutex until Post has queued the job, so it cannot
                // find the queue empty first.
                m_thread = std::thread([this] { Loop(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_all();
    return true;
}

void SerialWorker::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return;  // stopping, and every job handed over has run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so Post does not wait behind a blocking job.
        job();
    }
}

}  // namespace account
