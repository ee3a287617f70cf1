// The JVM that loaded the library, if one did. Private to the shell.
#pragma once

#include <string>

namespace shell {

// True once JNI_OnLoad ran in this process.
bool JniHostAttached();
// Calls the activity's static "InstallApk" on the calling thread (attached to the JVM for the
// call when it is not already).
bool JniCallInstallApk(const std::string& url);

}  // namespace shell
