/*
 * Runs one package download at a time on a worker thread and keeps its outcome for Wait. Start
 * launches the worker, which stores the result under the mutex and then clears m_running; Wait,
 * also called by the destructor, joins it and reads the result.
 */
#include "ClientPackage.h"

#include <cstdio>

#include "DesktopHost.h"

namespace host {

ClientPackageFetch::ClientPackageFetch(std::string dataFolder, std::string url)
    : m_dataFolder(std::move(dataFolder)), m_url(std::move(url)) {}

ClientPackageFetch::~ClientPackageFetch() { Wait(); }

bool ClientPackageFetch::Start() {
    if (m_url.empty()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running.load()) return true;
    // Joining under the mutex cannot deadlock: the worker clears m_running only after its last use
    // of the mutex.
    if (m_worker.joinable()) m_worker.join();  // the last fetch has ended
    m_running = true;
    m_worker = std::thread([this] {
        std::string saved;
        const bool ok = DesktopInstallApk(m_dataFolder, m_url, &saved);
        if (!ok) std::fprintf(stderr, "arena-client: the game client package could not be fetched from %s\n", m_url.c_str());
        {
            std::lock_guard<std::mutex> inner(m_mutex);
            m_result = ok;
            m_saved = saved;
        }
        m_running = false;
    });
    return true;
}

bool ClientPackageFetch::Wait(std::string* savedPath) {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        worker = std::move(m_worker);
    }
    // Joined with the mutex free, since the worker needs it to store its result.
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (savedPath) *savedPath = m_saved;
    return m_result;
}

}  // namespace host
