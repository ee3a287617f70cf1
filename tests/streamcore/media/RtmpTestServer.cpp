/*
 * Gives the RTMP tests real peers by finding the installed tools, running nginx as a child process
 * and running ffmpeg to publish to it or to record a clip. The server's start() picks a port,
 * writes a configuration into a new temporary folder and waits until nginx answers; only then does
 * url() give an address a publisher or player can use. Failures come back as false with a text in
 * *why, so that pointer must be valid. The folder lives until stop() or the destructor, and it
 * holds the configuration, the pid file and the logs quoted in failure texts.
 */
#include "RtmpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ostrel_test {

namespace fs = std::filesystem;

// PATH comes first in the list, so its copy wins over one in the sbin folders. Those are added
// because daemons such as nginx often live there, outside an ordinary user's PATH.
std::string FindProgram(const std::string& name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    path += ":/usr/local/sbin:/usr/sbin:/sbin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

namespace {

// The RTMP module's file, from where this nginx keeps its modules (`nginx -V`).
std::string FindRtmpModule(const std::string& nginx) {
    // The override is returned as it stands, without checking that the file exists.
    if (const char* env = getenv("OSTREL_NGINX_RTMP_MODULE")) return env;
    std::string output;
    // nginx prints its -V report on stderr, hence the redirection: popen reads only stdout.
    if (FILE* p = popen((nginx + " -V 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0 && output.size() < (1u << 20)) output.append(buf, n);
        pclose(p);
    }
    std::string dir;
    const std::string key = "--modules-path=";
    const size_t at = output.find(key);
    if (at != std::string::npos) {
        // The value ends at the next space or line end. With the 15-character key at 100 and a
        // space at 137, the folder is the 137 - 100 - 15 = 22 characters from 115.
        const size_t end = output.find_first_of(" \n", at);
        dir = output.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    }
    if (dir.empty()) return {};
    const fs::path module = fs::path(dir) / "ngx_rtmp_module.so";
    return fs::exists(module) ? module.string() : std::string();
}

// A loopback port that was free a moment ago.
int FreePort() {
    // Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The
    // socket is closed before returning so that nginx can bind the port, which leaves a moment for
    // another program to take it; start() retries for that reason. 0 means failure.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

bool CanConnect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Gives at most the first 2000 characters, and an empty string for a file that cannot be opened,
// so callers can poll for a file that is not there yet.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str().substr(0, 2000);
}

}  // namespace

std::string RtmpTestServer::MissingTools() {
    // nginx is looked up first because finding the module means running it.
    const std::string nginx = FindProgram("nginx");
    if (nginx.empty()) return "nginx is not installed (Debian: nginx, libnginx-mod-rtmp)";
    if (FindRtmpModule(nginx).empty()) return "nginx's RTMP module is not installed (Debian: libnginx-mod-rtmp)";
    if (FindProgram("ffmpeg").empty()) return "the ffmpeg tool is not installed (Debian: ffmpeg)";
    return {};
}

RtmpTestServer::~RtmpTestServer() { stop(); }

bool RtmpTestServer::start(std::string* why) {
    const std::string nginx = FindProgram("nginx");
    const std::string module = FindRtmpModule(nginx);
    if (nginx.empty() || module.empty()) {
        *why = MissingTools();
        return false;
    }
    std::string tmpl = (fs::temp_directory_path() / "ostrel-rtmp-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so afterwards tmpl holds the real folder name.
    if (!mkdtemp(tmpl.data())) {
        *why = "cannot make a temporary folder";
        return false;
    }
    m_dir = tmpl;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FreePort();
        const std::string conf = m_dir + "/nginx.conf";
        {
            // The inner scope closes the stream, so the whole configuration is on disk before
            // nginx reads it.
            std::ofstream out(conf, std::ios::trunc);
            // load_module has to precede the events block. With daemon and master_process off,
            // nginx stays in the one process spawned here, so its pid file matches m_nginx.pid()
            // and stopping that child stops the server.
            out << "load_module " << module << ";\n"
                << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                << (geteuid() == 0 ? "user root;\n" : "") << "pid " << m_dir << "/nginx.pid;\n"
                << "error_log " << m_dir << "/error.log warn;\n"
                << "events { worker_connections 256; }\n"
                << "rtmp {\n  server {\n    listen 127.0.0.1:" << m_port << ";\n    chunk_size 4096;\n"
                << "    application live {\n      live on;\n      wait_key on;\n    }\n"
                // Players of a stream whose publisher left are dropped here instead of waiting.
                << "    application closing {\n      live on;\n      wait_key on;\n      idle_streams off;\n    }\n"
                << "  }\n}\n";
        }
        const std::string errorLog = m_dir + "/error.log";
        if (!m_nginx.spawn({nginx, "-p", m_dir, "-c", conf, "-e", errorLog}, m_dir + "/nginx.out")) {
            *why = "cannot start " + nginx;
            return false;
        }
        // Up once its pid file names it: nginx writes the file only after it has bound the port.
        // A connection alone does not tell: when another program took the port first, nginx
        // keeps retrying its bind for seconds while the connection reaches that program.
        const std::string pidFile = m_dir + "/nginx.pid", ourPid = std::to_string(m_nginx.pid());
        // The limit is per attempt, so three attempts can wait about 30 s; an nginx that exits
        // early ends its attempt at once.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit && m_nginx.running()) {
            // nginx ends the pid with a newline: "1234\n" has to become "1234" before the
            // comparison. A missing or half-written file just fails to match and is read again.
            std::string written = ReadFile(pidFile);
            while (!written.empty() && (written.back() == '\n' || written.back() == '\r')) written.pop_back();
            if (written == ourPid && CanConnect(m_port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_nginx.stop();  // the port was taken meanwhile: another one
        // A leftover pid file must not speak for the next attempt. The error code keeps a file
        // that is already gone from throwing.
        std::error_code ec;
        fs::remove(pidFile, ec);
    }
    *why = "nginx did not come up: " + ReadFile(m_dir + "/error.log") + ReadFile(m_dir + "/nginx.out");
    return false;
}

void RtmpTestServer::stop() {
    // nginx ends before its folder is deleted, as it may still be writing there. Clearing m_dir
    // keeps a second call, such as the destructor's, from deleting again.
    m_nginx.stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        m_dir.clear();
    }
}

std::string RtmpTestServer::url(const std::string& stream, const char* application) const {
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/" + application + "/" + stream;
}

// Returns as soon as ffmpeg is spawned, without waiting for it to connect; later errors appear
// only in ffmpeg.log.
bool Publisher::start(const std::string& url, const std::string& logDir, std::string* why, int gopFrames) {
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty()) {
        *why = "the ffmpeg tool is not installed";
        return false;
    }
    char video[256];
    // The left colour fills the picture, then the box from x=640, 640 wide, covers the right half.
    // %06X keeps leading zeros, so the colour always has six digits.
    std::snprintf(video, sizeof video, "color=c=0x%06X:s=1280x720:r=30,drawbox=x=640:y=0:w=640:h=720:color=0x%06X:t=fill",
                  kPublishLeft, kPublishRight);
    // At 30 fps, 30 gives a key frame each second and 60 one every two seconds.
    const std::string gop = std::to_string(gopFrames);
    const std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i", video, "-f", "lavfi",
        "-i", "sine=frequency=440:sample_rate=44100", "-t", "90", "-c:v", "libx264", "-preset", "ultrafast",
        "-tune", "zerolatency", "-g", gop, "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k", "-ac", "2",
        "-f", "flv", url};
    if (!m_ffmpeg.spawn(args, logDir + "/ffmpeg.log")) {
        *why = "cannot start " + ffmpeg;
        return false;
    }
    return true;
}

bool Publisher::startCopy(const std::string& file, const std::string& url, const std::string& logDir,
                          std::string* why) {
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty()) {
        *why = "the ffmpeg tool is not installed";
        return false;
    }
    // No -t here: ffmpeg ends by itself at the end of the file, which is what waitEnded() waits
    // for.
    const std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-re",
                                           "-i",   file,           "-c",        "copy",  "-f",      "flv",
                                           url};
    if (!m_ffmpeg.spawn(args, logDir + "/ffmpeg-copy.log")) {
        *why = "cannot start " + ffmpeg;
        return false;
    }
    return true;
}

bool Publisher::waitEnded(int timeoutMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The process is checked before the clock, so an ffmpeg that has already ended gives true even
    // with a timeout of 0. How it ended is not looked at.
    while (m_ffmpeg.running()) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool RecordClip(const std::string& file, int width, int height, unsigned rgb, int seconds, std::string* why) {
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty()) {
        *why = "the ffmpeg tool is not installed";
        return false;
    }
    char video[128];
    std::snprintf(video, sizeof video, "color=c=0x%06X:s=%dx%d:r=30", rgb, width, height);
    // Without -re ffmpeg encodes as fast as it can, so a clip usually takes less time than it
    // plays. -y replaces an earlier file, since -nostdin leaves no way to answer the overwrite
    // question.
    const std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi",
        "-i", "sine=frequency=440:sample_rate=44100", "-t", std::to_string(seconds), "-c:v", "libx264", "-preset",
        "ultrafast", "-tune", "zerolatency", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k", "-ac",
        "2", "-f", "flv", file};
    childproc::ChildProcess p;
    if (!p.spawn(args, file + ".log")) {
        *why = "cannot start " + ffmpeg;
        return false;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (p.running() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Success is judged by the result: ffmpeg has ended within 60 s and left a file that is not
    // empty. exists() comes before file_size(), which throws for a missing file.
    if (p.running() || !fs::exists(file) || fs::file_size(file) == 0) {
        *why = "ffmpeg did not record " + file + ": " + ReadFile(file + ".log");
        return false;
    }
    return true;
}

}  // namespace ostrel_test
