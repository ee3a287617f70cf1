#include "NginxRunner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "Log.h"

namespace sim {

namespace {

bool canConnect(const std::string& host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

void removeTree(const std::string& dir) {
    if (dir.empty()) return;
    // The folder holds only what nginx and we wrote: files and its temp folders one level deep.
    const char* files[] = {"nginx.conf", "error.log", "nginx.pid", "access.log"};
    for (const char* f : files) unlink((dir + "/" + f).c_str());
    const char* dirs[] = {"client_body_temp", "proxy_temp", "fastcgi_temp", "uwsgi_temp", "scgi_temp"};
    for (const char* d : dirs) rmdir((dir + "/" + d).c_str());
    rmdir(dir.c_str());
}

// The RTMP port's listening socket, made here and handed to nginx (its inherited-sockets variable
// "NGINX"), because nginx's RTMP module sets no TCP_NODELAY on its connections: Nagle held each of
// its small replies to a viewer's connect and play behind the viewer's delayed ACK, about 40 ms
// apiece (a viewer's join took some 80 ms longer). Accepted connections inherit the option.
int listenNoDelay(const std::string& host, int port) {
    // Close-on-exec until the child clears it for nginx; above the standard descriptors the child
    // points at /dev/null.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && fd <= 2) {
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = high;
    }
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd, 511) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True once the child has ended. It is looked at without reaping it: while a dead master is not
// reaped its pid, and so the group id of workers it may have left holding the port, stays ours.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Ends nginx's whole process group (the master and any worker) and reaps the master; its status.
int endGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

bool nginxAvailable(const std::string& nginx, const std::string& module) {
    if (access(module.c_str(), R_OK) != 0) return false;
    if (nginx.find('/') != std::string::npos) return access(nginx.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/sbin:/usr/bin";
    p += ":/usr/sbin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        if (access((p.substr(start, end - start) + "/" + nginx).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int freeTcpPort(const std::string& host) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

std::string NginxRunner::config(const std::string& module, const std::string& dir, const std::string& host,
                                int port, bool asRoot, const std::string& playHook) {
    std::string c;
    c += "load_module " + module + ";\n";
    if (asRoot) c += "user root;\n";  // the workers may keep root's rights only when we are root
    c += "daemon off;\n";
    c += "master_process on;\n";
    c += "worker_processes 1;\n";
    c += "error_log " + dir + "/error.log info;\n";
    c += "pid " + dir + "/nginx.pid;\n";
    c += "events { worker_connections 1024; }\n";
    c += "rtmp {\n";
    c += "    server {\n";
    c += "        listen " + host + ":" + std::to_string(port) + ";\n";
    c += "        chunk_size 4096;\n";
    c += "        application live {\n";
    c += "            live on;\n";
    c += "            record off;\n";
    c += "            allow publish 127.0.0.1;\n";
    c += "            deny publish all;\n";
    c += "            allow play all;\n";
    // A newcomer's video begins with a key frame: what comes before one cannot be decoded.
    c += "            wait_key on;\n";
    if (!playHook.empty()) {
        c += "            on_play " + playHook + ";\n";
        c += "            notify_method post;\n";
    }
    c += "        }\n";
    c += "    }\n";
    c += "}\n";
    return c;
}

NginxRunner::~NginxRunner() { stop(); }

bool NginxRunner::start(const std::string& nginx, const std::string& module, const std::string& host, int port,
                        std::string* error) {
    stop();
    char tmpl[] = "/tmp/arena-sim-nginx-XXXXXX";
    if (!mkdtemp(tmpl)) {
        *error = "cannot create a temporary folder";
        return false;
    }
    dir_ = tmpl;
    nginx_ = nginx;
    host_ = host;
    port_ = port ? port : freeTcpPort(host);
    {
        std::ofstream f(dir_ + "/nginx.conf");
        f << config(module, dir_, host, port_, geteuid() == 0, playHook_);
        if (!f) {
            *error = "cannot write the nginx configuration";
            stop();
            return false;
        }
    }
    if (!spawn(error)) {
        stop();
        return false;
    }
    watch_ = std::thread([this] { watch(); });
    return true;
}

bool NginxRunner::stopping() {
    std::lock_guard<std::mutex> lock(mu_);
    return stopping_;
}

bool NginxRunner::spawn(std::string* error) {
    const std::string conf = dir_ + "/nginx.conf", err = dir_ + "/error.log";
    const int listenFd = listenNoDelay(host_, port_);
    if (listenFd < 0) {
        *error = "cannot listen on " + host_ + ":" + std::to_string(port_);
        return false;
    }
    // Everything the child needs is made before the fork (the simulator has threads).
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "NGINX=", 6) != 0) envStrings.emplace_back(*e);
    envStrings.push_back("NGINX=" + std::to_string(listenFd) + ";");
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const std::string prefixArg = dir_;
    std::vector<char*> argv = {const_cast<char*>(nginx_.c_str()), const_cast<char*>("-p"),
                               const_cast<char*>(prefixArg.c_str()), const_cast<char*>("-e"),
                               const_cast<char*>(err.c_str()), const_cast<char*>("-c"),
                               const_cast<char*>(conf.c_str()), nullptr};
    pid_ = fork();
    if (pid_ < 0) {
        pid_ = -1;
        close(listenFd);
        *error = "cannot start nginx";
        return false;
    }
    if (pid_ == 0) {
        // The child: its own process group so a terminal's Ctrl-C reaches only us, and so that its
        // workers can be ended with it; we stop it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a simulator that was killed hard
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        fcntl(listenFd, F_SETFD, 0);  // nginx inherits it
        execvpe(nginx_.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(listenFd);  // nginx has its own copy; once it is gone, connecting is refused again
    logLine("nginx started (pid %d) on %s:%d from %s", static_cast<int>(pid_), host_.c_str(), port_, conf.c_str());
    for (int i = 0; i < 250 && !stopping(); ++i) {
        if (hasEnded(pid_)) {
            endGroup(pid_);
            pid_ = -1;
            *error = "nginx ended at start (see " + err + ")";
            return false;
        }
        if (canConnect(host_, port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = "nginx does not accept connections on port " + std::to_string(port_);
    return false;
}

void NginxRunner::watch() {
    auto pause = [this](std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> lock(mu_);
        return !cv_.wait_for(lock, d, [this] { return stopping_; });
    };
    while (pause(std::chrono::milliseconds(100))) {
        if (pid_ > 0) {
            if (!hasEnded(pid_)) continue;
            // Its workers may live on holding the port: they go with it.
            const int status = endGroup(pid_);
            logLine("nginx (pid %d) ended unexpectedly (%s %d); restarting", static_cast<int>(pid_),
                    WIFSIGNALED(status) ? "signal" : "exit status",
                    WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
            pid_ = -1;
            int hold = 0;
            {
                std::lock_guard<std::mutex> lock(mu_);
                std::swap(hold, holdMs_);
            }
            if (hold > 0) {
                logLine("nginx held down for %d ms as asked", hold);
                if (!pause(std::chrono::milliseconds(hold))) return;
            }
        }
        std::string error;
        if (spawn(&error)) continue;
        logLine("nginx restart failed: %s", error.c_str());
        if (pid_ > 0) {  // started but not accepting: end it and try again after a pause
            endGroup(pid_);
            pid_ = -1;
        }
        if (!pause(std::chrono::milliseconds(1000))) return;
    }
}

void NginxRunner::holdNextRestart(int ms) {
    std::lock_guard<std::mutex> lock(mu_);
    holdMs_ = ms > 0 ? ms : 0;
}

void NginxRunner::stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (watch_.joinable()) watch_.join();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);  // fast shutdown of the master, which ends its workers
        for (int i = 0; i < 150 && !hasEnded(pid_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        endGroup(pid_);  // whatever is left of the group, the master too when it hangs
        pid_ = -1;
        logLine("nginx stopped");
    }
    removeTree(dir_);
    dir_.clear();
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = false;
}

}  // namespace sim
