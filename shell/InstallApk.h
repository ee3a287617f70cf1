// The host activity's static method "InstallApk" ("(Ljava/lang/String;)V"). Through JNI when the
// library was loaded by a JVM (JNI_OnLoad ran), otherwise through the handler the desktop host set.
#pragma once

#include <functional>
#include <string>

namespace shell {

// What a hand-over that takes a while (the desktop downloads the package first) reports to its
// caller and asks of it. Called on the thread that runs the hand-over.
class InstallApkMonitor {
public:
    virtual ~InstallApkMonitor() = default;
    // Bytes done so far and the total (-1 while it is not known).
    virtual void OnProgress(long long done, long long total) = 0;
    // True once the caller gave up: the hand-over stops as soon as it can and fails.
    virtual bool IsCancelled() const = 0;
    // The desktop keeps the package instead of installing it: where it was saved.
    virtual void OnSaved(const std::string& path) { (void)path; }
    // Why the hand-over failed, in words a user can act on (the transfer's error, a folder that
    // cannot be written).
    virtual void OnFailed(const std::string& why) { (void)why; }
};

// monitor may be null (nobody watches, nothing cancels).
using InstallApkHandler = std::function<bool(const std::string& url, InstallApkMonitor* monitor)>;

// The desktop host's "InstallApk". Set before the engine starts.
void SetDesktopInstallApk(InstallApkHandler handler);

// True when there is a host method to call (a JVM, or a desktop handler).
bool HasInstallApk();

// Calls the host's "InstallApk" with url; blocks for as long as the host takes (the desktop: the
// download). False when there is no host method to call (no JVM and no desktop handler, the class
// or method not found, or the call threw), or the desktop hand-over failed or was cancelled; true
// once it returned.
bool CallInstallApk(const std::string& url, InstallApkMonitor* monitor = nullptr);

}  // namespace shell
