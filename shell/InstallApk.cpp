/*
 * Passes a package URL to whichever host is present: an attached JVM comes first, otherwise the
 * stored desktop handler is used. One mutex guards that handler.
 */
#include "InstallApk.h"

#include <mutex>

#include "JniHost.h"

namespace shell {

namespace {
std::mutex g_handlerMutex;             // guards g_desktopHandler
InstallApkHandler g_desktopHandler;    // guarded by g_handlerMutex
}  // namespace

void SetDesktopInstallApk(InstallApkHandler handler) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_desktopHandler = std::move(handler);
}

bool HasInstallApk() {
    if (JniHostAttached()) return true;
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return static_cast<bool>(g_desktopHandler);
}

bool CallInstallApk(const std::string& url, InstallApkMonitor* monitor) {
    if (JniHostAttached()) return JniCallInstallApk(url);  // the host downloads on its own
    InstallApkHandler handler;
    {
        // The handler is copied under the lock and called after its release, so a long download
        // does not block the other two functions.
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_desktopHandler;
    }
    return handler ? handler(url, monitor) : false;
}

}  // namespace shell
