/*
 * Runs the hand-over on a worker thread and brings its outcome back through the scheduler. The
 * worker and the queued function share ownership of one Shared, whose flags tell them to stop or
 * to leave the task alone. Start, Cancel and the destructor belong to the main thread.
 */
#include "InstallApkTask.h"

#include <system_error>

#include "base/Director.h"
#include "base/Scheduler.h"

namespace shell {

void InstallApkTask::Shared::OnProgress(long long d, long long t) {
    if (dropped.load()) return;
    done->store(d);
    total->store(t);
}

InstallApkTask::~InstallApkTask() {
    if (m_shared) {
        // Set while the task still exists: a function left in the scheduler's queue then returns
        // before it touches the freed task.
        m_shared->dropped = true;
        m_shared->cancelled = true;
    }
    if (m_worker.joinable()) m_worker.join();
}

bool InstallApkTask::Start(const std::string& url, Finished finished) {
    if (m_running.load()) return false;
    if (m_worker.joinable()) m_worker.join();  // the last hand-over has ended
    auto shared = std::make_shared<Shared>();
    shared->done = &m_done;
    shared->total = &m_total;
    m_done = 0;
    m_total = -1;
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    m_running = true;
    try {
        m_worker = std::thread([this, shared, url, finished = std::move(finished), scheduler] {
            const bool ok = CallInstallApk(url, shared.get());
            // A cancel wins over the result, even when the hand-over had already succeeded.
            const Outcome outcome = shared->cancelled.load() ? Outcome::Cancelled
                                                             : ok ? Outcome::Installed : Outcome::Failed;
            scheduler->performFunctionInMainThread([this, shared, outcome, finished] {
                if (shared->dropped.load()) return;  // the task went before its outcome arrived
                m_running = false;
                if (finished) finished(outcome);
            });
        });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    m_shared = shared;
    return true;
}

void InstallApkTask::Cancel() {
    if (m_shared && m_running.load()) m_shared->cancelled = true;
}

}  // namespace shell
