// The self-update: asks the web API whether a newer client exists, keeps the installed and the
// latest version, decides whether an update is needed and starts it by handing the package URL to
// the host's "InstallApk", after which the process ends. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "InstallApkTask.h"
#include "Records.h"

namespace engine {
class HttpResponse;
}

class CUpdater {
public:
    static CUpdater* GetInstance();

    // Sends the version request; the answer comes later as one of the three events (names chosen
    // by the caller; each check replaces them). Always true.
    bool GetVersionInfoFromServer(const char* successEvent, const char* failureEvent, const char* timeoutEvent);
    bool GetCurVersionInfo(version_t* out);
    bool GetLatestVersionInfo(version_t* out);
    // Both records known and the installed version number below the latest one.
    bool NeedsUpdate();
    // False when it cannot start (no latest record, no download URL, no host method). When it
    // starts the host gets the URL and the process ends with status 0. Blocks while the host takes
    // the package (the desktop downloads it first): screens use StartUpdate.
    bool Update();

    // The update without waiting: the package goes to the host on a worker (the desktop downloads
    // it), GetUpdateProgress tells how far it has come and CancelUpdate stops it. When the host
    // took the package to install it the process ends with status 0; when the host only saved it
    // (the desktop), savedEvent is announced with the saved file's path, so that the screen can say
    // where it is before the app closes (without savedEvent the process ends as well). When it
    // fails (a refused or stalled download) failureEvent is announced with kUpdateFailedText; after
    // a cancel nothing is announced. False when it cannot start (as Update) or one is running.
    bool StartUpdate(const char* failureEvent, const char* savedEvent = nullptr);
    bool IsUpdating() const;
    // Bytes done and the total (-1 while not known) of the running or last update.
    void GetUpdateProgress(long long* done, long long* total) const;
    void CancelUpdate();
    static constexpr const char* kUpdateFailedText = "Update download failed.";

    // The version request URL, built in a buffer of this size (cut to 259 bytes).
    static constexpr size_t kUrlBufferSize = 260;
    static std::string VersionRequestUrl();

    // Applies a reply as the HTTP completion would (main thread).
    void onHttpRequestCompleted(engine::HttpResponse* response);

    CUpdater();
    ~CUpdater();

private:
    std::string m_successEvent, m_failureEvent, m_timeoutEvent;  // main thread
    bool m_curValid = false;   // main thread
    version_t m_cur;           // main thread
    bool m_latestValid = false;  // main thread
    version_t m_latest;          // main thread
    std::shared_ptr<CUpdater*> m_self;  // completions after destruction find it expired
    shell::InstallApkTask m_install;    // main thread; the running or last StartUpdate
};
