// The host activity's static method "InstallApk" ("(Ljava/lang/String;)V"). Through JNI when the
// library was loaded by a JVM (JNI_OnLoad ran), otherwise through the handler the desktop host set.
#pragma once

#include <functional>
#include <string>

namespace shell {

using InstallApkHandler = std::function<bool(const std::string& url)>;

// The desktop host's "InstallApk". Set before the engine starts.
void SetDesktopInstallApk(InstallApkHandler handler);

// Calls the host's "InstallApk" with url. False when there is no host method to call (no JVM and
// no desktop handler, the class or method not found, or the call threw); true once it returned.
bool CallInstallApk(const std::string& url);

}  // namespace shell
