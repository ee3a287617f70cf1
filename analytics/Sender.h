// The analytics sender: screens hand hits over and return at once; one worker thread posts them,
// one by one in the order sent, to the collection endpoint.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "Hit.h"

namespace GoogleAnalytics {

class Sender {
public:
    // The process-wide sender, posting to CollectUrl() (created on first use, never destroyed).
    static Sender* GetInstance();

    // The build's collection endpoint and property id, unless the host set others. Set them before
    // the first GetInstance.
    static void SetCollectUrl(const std::string& url);
    static std::string GetCollectUrl();
    static void SetPropertyId(const std::string& tid);
    static std::string GetPropertyId();

    explicit Sender(std::string collectUrl);
    // Clears the initialised flag, wakes and joins the worker, deletes every hit still queued.
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // The values every hit carries unless it sets its own. False (and uninitialised) when any of
    // v, tid, cid is empty or null.
    bool Init(const char* v, const char* tid, const char* cid, const char* uid, const char* ua,
              const char* sr, const char* ul, const char* an, const char* aid, const char* av,
              const char* aiid);
    bool IsInitialized();

    // Takes ownership of hit (also when it returns false). False when not initialised, hit is null
    // or the worker cannot be started. Never waits for the network.
    bool Send(const Hit* hit);

private:
    void WorkerLoop();
    void Post(Hit* hit);

    const std::string m_collectUrl;
    std::mutex m_mutex;                // guards the four members below and the defaults
    std::condition_variable m_wake;
    bool m_initialized = false;        // guarded by m_mutex
    bool m_workerStarted = false;      // guarded by m_mutex
    std::thread m_worker;              // guarded by m_mutex (started once, joined by the destructor)
    std::deque<const Hit*> m_queue;    // guarded by m_mutex; unbounded, owned hits
    // v, tid, cid, uid, ua, sr, ul, an, aid, av, aiid; guarded by m_mutex (written by Init)
    std::string m_defaults[11];
};

}  // namespace GoogleAnalytics
