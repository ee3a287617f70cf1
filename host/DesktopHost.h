// The desktop host: what the Android activity does on a phone, done for a Linux desktop. It
// finds the resources and the data folder, hands the device facts over through the native-method
// functions, provides "InstallApk" and starts the engine.
#pragma once

#include <string>

#include "HostOptions.h"
#include "InstallApk.h"

namespace host {

// Where an installed client's resources are, under its prefix: PREFIX/share/zarno-arena/res.
constexpr const char* kInstalledResourceFolder = "share/zarno-arena";
// The resource root for the options: --res (the folder holding "res", or "res" itself), else the
// installed one beside the executable's folder (../share/zarno-arena), else the first of the
// executable's folder and its two parents that holds res/string/strings.xml, else, for the build's
// own programs only, the source tree. Empty when none exists.
std::string FindResourceRoot(const HostOptions& options);
// --data, else $XDG_DATA_HOME/zarno-arena, else ~/.local/share/zarno-arena, else "./".
std::string FindDataFolder(const HostOptions& options);

// A new random identifier in the form of a version 4 UUID.
std::string NewDeviceUuid();
// "en_GB.UTF-8" -> "en-gb"; "" or "C"/"POSIX" -> "en-us".
std::string LanguageFromLocale(const std::string& locale);

// Hands the device facts over as the host activity would: the identifier (--device-id, else
// the stored one, else a new one), user agent, resolution, language and audio configuration.
// The key-value store must already point at the data folder.
void HandOverDeviceFacts(const HostOptions& options);

// The desktop "InstallApk": downloads the package into <data>/downloads/ (at most
// kMaxPackageBytes; the name is the URL's last path segment reduced to [A-Za-z0-9._-]) and never
// runs it. An empty URL has nothing to fetch and succeeds. False when the download fails, stalls
// (no byte for the stall time) or the monitor cancels it; nothing is left behind then. The monitor
// (may be null) hears the bytes done and the total as they grow, where the package was saved, and
// why a download failed.
constexpr long long kMaxPackageBytes = 512LL * 1024 * 1024;
constexpr int kDefaultPackageStallSeconds = 30;
bool DesktopInstallApk(const std::string& dataFolder, const std::string& url, std::string* savedPath = nullptr,
                       shell::InstallApkMonitor* monitor = nullptr);
// Seconds without a byte after which a package download fails (tests shorten it).
void SetPackageStallSeconds(int seconds);

// Everything above, then the engine's start hook and main loop. Returns the process exit status.
int RunDesktopHost(const HostOptions& options);

}  // namespace host
