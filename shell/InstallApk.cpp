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

bool CallInstallApk(const std::string& url) {
    if (JniHostAttached()) return JniCallInstallApk(url);
    InstallApkHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_desktopHandler;
    }
    return handler ? handler(url) : false;
}

}  // namespace shell
