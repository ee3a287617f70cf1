// The desktop host's "InstallApk" with an empty argument, the more-games screen's call: it fetches
// the game client package from one URL (a build setting, --client-package overrides it) into the
// data folder, as the self-update saves its package, and never runs it. The fetch runs on a worker
// so that the screen never waits for the network; the host waits for it before it ends.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class ClientPackageFetch {
public:
    ClientPackageFetch(std::string dataFolder, std::string url);
    ~ClientPackageFetch();  // waits for a running fetch
    ClientPackageFetch(const ClientPackageFetch&) = delete;
    ClientPackageFetch& operator=(const ClientPackageFetch&) = delete;

    // Starts a fetch unless one is running (a second press then changes nothing). True when a
    // fetch runs; false without a URL.
    bool Start();
    // Waits for the last fetch; true when it saved the package (its path in *savedPath).
    bool Wait(std::string* savedPath = nullptr);

private:
    const std::string m_dataFolder;
    const std::string m_url;
    std::mutex m_mutex;             // guards m_worker, m_result and m_saved
    std::thread m_worker;           // guarded by m_mutex
    std::atomic<bool> m_running{false};
    bool m_result = false;          // guarded by m_mutex; written by the worker
    std::string m_saved;            // guarded by m_mutex; written by the worker
};

}  // namespace host
