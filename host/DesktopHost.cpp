#include "DesktopHost.h"

#include "automation/AutomationOptions.h"
#include "automation/ScriptRunner.h"
#include "base/Director.h"
#include "render/GLView.h"

#include <SDL.h>
#include <curl/curl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "BuildSettings.h"
#include "ClientLog.h"
#include "FullScreen.h"
#include "DataFolderLock.h"
#include "DeviceIdentity.h"
#include "InstallApk.h"
#include "LatencyLog.h"
#include "StatsOverlay.h"
#include "NativeBridge.h"
#include "Sender.h"
#include "StartHook.h"
#include "WebClient.h"
#include "app/Application.h"
#include "app/FileUtils.h"
#include "storage/UserDefault.h"

namespace fs = std::filesystem;

namespace host {

namespace {

bool HoldsStringTable(const fs::path& res) {
    std::error_code ec;
    return fs::is_regular_file(res / "string" / "strings.xml", ec);
}

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// The last path segment of url, reduced to a safe file name.
std::string PackageFileName(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    size_t slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name;
    for (char c : last)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
            name += c;
    while (!name.empty() && name[0] == '.') name.erase(0, 1);
    if (name.size() > 100) name.resize(100);
    return name.empty() ? "update.apk" : name;
}

struct Download {
    std::FILE* file = nullptr;
    long long bytes = 0;
    shell::InstallApkMonitor* monitor = nullptr;  // may be null
};

std::atomic<int> g_stallSeconds{kDefaultPackageStallSeconds};

// Reports progress and stops the transfer once the caller cancelled.
int OnDownloadProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    Download* d = static_cast<Download*>(user);
    if (!d->monitor) return 0;
    d->monitor->OnProgress(static_cast<long long>(now), total > 0 ? static_cast<long long>(total) : -1);
    return d->monitor->IsCancelled() ? 1 : 0;
}

size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
    Download* d = static_cast<Download*>(user);
    size_t n = size * count;
    if (d->bytes + static_cast<long long>(n) > kMaxPackageBytes) return 0;  // aborts the transfer
    d->bytes += static_cast<long long>(n);
    return std::fwrite(data, 1, n, d->file);
}

}  // namespace

std::string FindResourceRoot(const HostOptions& options) {
    std::error_code ec;
    if (!options.res.empty()) {
        fs::path given = fs::absolute(options.res, ec);
        if (HoldsStringTable(given / "res")) return given.string();
        if (HoldsStringTable(given)) return given.parent_path().string();
        return given.string();  // as asked, even if it holds nothing yet
    }
    const std::string exeFolder = ExecutableFolder();
    if (!exeFolder.empty()) {
        const fs::path bin = exeFolder;
        // Installed: PREFIX/bin/arena-client with PREFIX/share/zarno-arena/res.
        const fs::path installed = bin.parent_path() / kInstalledResourceFolder;
        if (HoldsStringTable(installed / "res")) return installed.string();
        fs::path folder = bin;
        for (int up = 0; up < 3; ++up, folder = folder.parent_path())
            if (HoldsStringTable(folder / "res")) return folder.string();
        // Only the build's own programs may use the source tree (an installed client must not
        // depend on a build folder that happens to still exist).
        if (fs::equivalent(bin, fs::path(ARENA_BUILD_BIN_DIR), ec)) {
            fs::path source = fs::path(ARENA_SOURCE_RES_DIR).parent_path();
            if (HoldsStringTable(source / "res")) return source.string();
        }
    }
    return std::string();
}

std::string FindDataFolder(const HostOptions& options) {
    if (!options.data.empty()) return options.data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/zarno-arena";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/zarno-arena";
    return "./";
}

std::string NewDeviceUuid() {
    std::random_device device;
    std::uniform_int_distribution<int> nibble(0, 15);
    static const char kHex[] = "0123456789abcdef";
    std::string uuid;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
        int v = nibble(device);
        if (i == 12) v = 4;                  // version 4: random
        if (i == 16) v = 8 | (v & 3);        // the RFC 4122 variant
        uuid += kHex[v];
    }
    return uuid;
}

std::string LanguageFromLocale(const std::string& locale) {
    std::string base = locale.substr(0, locale.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") return "en-us";
    std::string out;
    for (char c : base) {
        if (c == '_') out += '-';
        else if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else out += c;
    }
    return out;
}

void ReportIdentity(const shell::IdentityOutcome& identity) {
    if (identity.storeReset)
        std::fprintf(stderr, "arena-client: the settings store in %s was damaged and started over; the damaged file was kept as %s\n",
                     identity.folder.c_str(), identity.keptAside.empty() ? "(nothing)" : identity.keptAside.c_str());
    if (identity.source == shell::IdentitySource::SideCopy)
        std::fprintf(stderr, "arena-client: the device identifier was restored from its side copy\n");
    if (identity.sideCopyReplaced)
        std::fprintf(stderr, "arena-client: the side copy of the device identifier held another one; it now holds the store's\n");
    if (identity.Unsaved()) {
        std::fprintf(stderr, "arena-client: the device identifier cannot be stored in %s (%s; %s)\n", identity.folder.c_str(),
                     identity.sideCopyError.c_str(), identity.storeError.c_str());
    } else if (!identity.inStore || !identity.inSideCopy) {
        std::fprintf(stderr, "arena-client: the device identifier is stored in one place only (%s)\n",
                     (identity.inStore ? identity.sideCopyError : identity.storeError).c_str());
    }
}

void HandOverDeviceFacts(const HostOptions& options) {
    // The identifier: --device-id, else the stored one or its side copy, else a new one that is
    // handed over only once it is stored (the welcome screen tells the user when it cannot be).
    ReportIdentity(shell::KeepDeviceIdentity(options.deviceId, NewDeviceUuid()));

    struct utsname uts;
    std::string system = ::uname(&uts) == 0 ? std::string(uts.sysname) + " " + uts.release + "; " + uts.machine
                                            : std::string("Linux");
    std::string agent = "ZarnoArena/1.0 (" + system + ")";
    shell::setUserAgent(agent.c_str());

    std::string resolution = "1280x720";
    if (!options.headless && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
            resolution = std::to_string(mode.w) + "x" + std::to_string(mode.h);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    shell::setScreenResolusion(resolution.c_str());

    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    const char* env = std::getenv("LC_ALL");
    if (!env || !*env) env = std::getenv("LC_MESSAGES");
    if (!env || !*env) env = std::getenv("LANG");
    std::string locale = env && *env ? env : (messages ? messages : "");
    shell::setUserLanguage(LanguageFromLocale(locale).c_str());

    // The stand-in's device asks for 512 frames at a time; longer buffers would only add delay.
    // 256 cut the output latency by ~20 ms in the window bench, but there SDL's dummy driver sleeps
    // whole milliseconds (11 for 11.6, 5 for 5.8) and so drains faster than sound comes, leaving
    // buffers short at either size; whether a real device keeps up at 256 is not measured yet.
    shell::setAudioConfig(44100, 512);
}

void SetPackageStallSeconds(int seconds) { g_stallSeconds = seconds > 0 ? seconds : 1; }

bool DesktopInstallApk(const std::string& dataFolder, const std::string& url, std::string* savedPath,
                       shell::InstallApkMonitor* monitor) {
    if (url.empty()) return true;  // the more-games screen's call: nothing to fetch
    std::error_code ec;
    fs::path folder = fs::path(dataFolder) / "downloads";
    fs::create_directories(folder, ec);
    fs::path target = folder / PackageFileName(url);
    fs::path partial = target;
    partial += ".part";

    Download d;
    d.monitor = monitor;
    d.file = std::fopen(partial.c_str(), "wb");
    auto failed = [monitor](const std::string& why) {
        if (monitor && !monitor->IsCancelled()) monitor->OnFailed(why);
        return false;
    };
    if (!d.file) return failed("the folder " + folder.string() + " cannot be written");
    CURL* curl = curl_easy_init();
    bool ok = false;
    char curlError[CURL_ERROR_SIZE] = {0};
    std::string why = "the download could not start";
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // A stalled server fails the download instead of holding it for ever.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(g_stallSeconds.load()));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnDownloadProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &d);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteChunk);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
        const CURLcode code = curl_easy_perform(curl);
        ok = code == CURLE_OK;
        if (!ok) why = curlError[0] ? curlError : curl_easy_strerror(code);
        if (code == CURLE_WRITE_ERROR && d.bytes >= kMaxPackageBytes) why = "the package is too large";
        curl_easy_cleanup(curl);
    }
    if (std::fclose(d.file) != 0 && ok) {
        ok = false;
        why = "the package could not be written to " + folder.string();
    }
    if (ok) {
        fs::rename(partial, target, ec);
        ok = !ec;
        if (!ok) why = "the package could not be saved in " + folder.string();
    }
    if (!ok) {
        fs::remove(partial, ec);
        return failed(why);
    }
    // Where a user can find it: an absolute path, whatever the data folder was given as.
    if (monitor) {
        const fs::path absolute = fs::absolute(target, ec);
        monitor->OnSaved(ec ? target.string() : absolute.string());
    }
    // Saved only: the desktop never runs downloaded code.
    if (savedPath) *savedPath = target.string();
    std::fprintf(stderr, "arena-client: the package was saved to %s\n", target.c_str());
    return true;
}

int RunDesktopHost(const HostOptions& options) {
    std::string root = FindResourceRoot(options);
    if (root.empty()) {
        std::fprintf(stderr, "arena-client: no resources found (use --res DIR)\n");
        return 2;
    }
    std::string data = FindDataFolder(options);
    std::error_code ec;
    fs::create_directories(data, ec);
    // Before the store opens: a second client must not touch the first one's store or downloads.
    DataFolderLock folderLock;
    std::string lockError;
    if (!folderLock.Acquire(data, &lockError)) {
        std::fprintf(stderr, "arena-client: %s\n", lockError.c_str());
        // Another client holds the folder: stop. A folder where not even the lock can be made
        // can take no write from this client either; the welcome screen says so to the user.
        if (folderLock.HeldByAnother()) return 3;
    }
    // Before any thread starts: the log's copier is forked.
    std::string logPath, logError;
    if (!StartClientLog(data, &logPath, &logError))
        std::fprintf(stderr, "arena-client: no log file (%s)\n", logError.c_str());
    std::fprintf(stderr, "arena-client %s: data: %s\n", ARENA_VERSION, data.c_str());
    std::fprintf(stderr, "arena-client: resources: %s\n", root.c_str());
    if (!logPath.empty()) std::fprintf(stderr, "arena-client: log: %s\n", logPath.c_str());

    engine::FileUtils::getInstance()->setResourceRoot(root);
    engine::FileUtils::getInstance()->setWritablePath(data.back() == '/' ? data : data + "/");
    engine::UserDefault::setDataDirectory(data);
    if (!options.api.empty()) account::WebClient::SetEndpoint(options.api);
    if (!options.analytics.empty()) GoogleAnalytics::Sender::SetCollectUrl(options.analytics);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    HandOverDeviceFacts(options);
    // --headless: an off-screen view made before launch (the delegate keeps a view it finds);
    // --script: the automation harness steps with the frames and decides the exit status.
    if (options.headless) {
        engine::automation::prepareHeadlessEnvironment();
        if (engine::GLView* view = engine::GLView::createHeadless(1280, 720))
            engine::Director::getInstance()->setOpenGLView(view);
    }
    if (!options.latencyLog.empty()) {
        std::string error;
        if (!latency::Start(options.latencyLog, &error)) {
            std::fprintf(stderr, "latency log: %s\n", error.c_str());
            return 2;
        }
    }
    media::InstallStatsOverlay();
    InstallFullScreenToggle();
    engine::automation::ScriptRunner runner;
    if (!options.script.empty()) {
        std::string error;
        if (!runner.loadFile(options.script, error)) {
            std::fprintf(stderr, "script: %s\n", error.c_str());
            return 2;
        }
        runner.start();
    }

    // An empty argument is the more-games screen's: the game client package. The caller runs the
    // hand-over on a worker of its own and shows its progress and outcome.
    const std::string clientPackage = options.clientPackage.empty() ? ARENA_CLIENT_PACKAGE_URL : options.clientPackage;
    shell::SetDesktopInstallApk([data, clientPackage](const std::string& url, shell::InstallApkMonitor* monitor) {
        return DesktopInstallApk(data, url.empty() ? clientPackage : url, nullptr, monitor);
    });
    engine::setStartHook(&host::ArenaStartHook);
    const int status = runner.exitStatus(engine::startApplication());
    shell::SetDesktopInstallApk(nullptr);
    latency::Stop();
    return status;
}

}  // namespace host
