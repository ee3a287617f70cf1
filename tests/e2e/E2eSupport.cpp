#include "E2eSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

std::string BinaryBeside(const char* name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    self[n] = '\0';
    std::string dir(self);
    return dir.substr(0, dir.rfind('/')) + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0) dup2(stdoutFd, 1);
        if (stderrFd >= 0) dup2(stderrFd, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Exit status, or -1 after the limit (the child is killed then).
int WaitExit(int pid, double limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::atomic<int> g_counter{0};

}  // namespace

std::string TempDir(const std::string& tag) {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/arena-e2e-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? made : std::string();
}

namespace {

// The port of "NAME: scheme://host:PORT..." (0 when the line is another one).
int ServicePort(const std::string& line, const std::string& name) {
    const std::string key = name + ": ";
    if (line.compare(0, key.size(), key) != 0) return 0;
    const size_t scheme = line.find("://", key.size());
    const size_t colon = scheme == std::string::npos ? std::string::npos : line.find(':', scheme + 3);
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

}  // namespace

Simulator::Simulator(const SimulatorOptions& options) {
    m_logDir = TempDir("simlog");
    m_args = {"--bots", "0", "--log", m_logDir + "/sim.log"};
    if (!options.rtmp) m_args.push_back("--no-rtmp");
    if (!options.game) m_args.push_back("--no-game");
    m_args.insert(m_args.end(), options.extraArgs.begin(), options.extraArgs.end());
    std::vector<std::string> args = {"--port-base", "0"};
    args.insert(args.end(), m_args.begin(), m_args.end());
    Launch(args);
}

// Starts arena-sim with these flags and reads its service lines: the web API's URL, and every
// port so that a restart can ask for the same ones.
bool Simulator::Launch(const std::vector<std::string>& flags) {
    m_apiUrl.clear();
    m_ports.clear();
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> args = {BinaryBeside("arena-sim")};
    args.insert(args.end(), flags.begin(), flags.end());
    m_pid = Spawn(args, fds[1], -1);
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[512];
    const std::pair<const char*, const char*> services[] = {
        {"web api", "--web-port"}, {"arena live server", "--als-port"}, {"game server", "--gs-port"}, {"rtmp", "--rtmp-port"}};
    std::string api;
    // One line per service once everything is up; the web API's comes first and the RTMP's last.
    while (out && std::fgets(line, sizeof line, out)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        for (const auto& service : services) {
            const int port = ServicePort(s, service.first);
            if (port <= 0) continue;
            m_ports.push_back(service.second);
            m_ports.push_back(std::to_string(port));
            if (std::string(service.first) == "web api") api = s.substr(std::strlen("web api: "));
        }
        if (s.compare(0, 6, "rtmp: ") == 0) break;
    }
    if (out) fclose(out);
    if (api.empty()) return false;
    m_webPort = std::atoi(api.c_str() + api.rfind(':') + 1);
    m_apiUrl = api;
    return true;
}

void Simulator::StopProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        WaitExit(m_pid, 10);
    }
    m_pid = -1;
}

bool Simulator::Restart() {
    const std::string before = m_apiUrl;
    // Free ports for what the first one did not run, its own ports for the rest.
    std::vector<std::string> args = {"--port-base", "0"};
    args.insert(args.end(), m_ports.begin(), m_ports.end());
    StopProcess();
    args.insert(args.end(), m_args.begin(), m_args.end());
    return Launch(args) && m_apiUrl == before;
}

Simulator::~Simulator() {
    StopProcess();
    std::error_code ec;
    if (!m_logDir.empty()) std::filesystem::remove_all(m_logDir, ec);
}

std::string Simulator::log() const { return ReadFile(m_logDir + "/sim.log"); }

std::string Simulator::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_webPort); }

bool Simulator::control(const std::string& route, const std::string& json) const {
    httplib::Client client("127.0.0.1", m_webPort);
    auto res = client.Post(("/control/" + route).c_str(), json, "application/json");
    return res && res->status == 200;
}

std::string Simulator::post(const std::string& route, const std::string& json) const {
    httplib::Client client("127.0.0.1", m_webPort);
    auto res = client.Post(("/control/" + route).c_str(), json, "application/json");
    return res && res->status == 200 ? res->body : std::string();
}

std::string Simulator::get(const std::string& route) const {
    httplib::Client client("127.0.0.1", m_webPort);
    auto res = client.Get(("/control/" + route).c_str());
    return res && res->status == 200 ? res->body : std::string();
}

namespace {

// Writes the values into the store file the client opens in its data folder.
bool PrefillStore(const std::string& dataDir, const StoreValues& values) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open((dataDir + "/UserDefault.sqlite").c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* set = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)", -1, &set, nullptr) == SQLITE_OK;
    for (const auto& kv : values) {
        if (!ok) break;
        sqlite3_bind_text(set, 1, kv.first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(set, 2, kv.second);
        ok = sqlite3_step(set) == SQLITE_DONE;
        sqlite3_reset(set);
    }
    sqlite3_finalize(set);
    sqlite3_close(db);
    return ok;
}

}  // namespace

ClientRun RunClient(const std::string& apiUrl, const std::string& analyticsUrl, const std::string& script,
                    const std::string& deviceId, double limitSeconds, const StoreValues& store) {
    ClientOptions options;
    options.limitSeconds = limitSeconds;
    options.store = store;
    return RunClientWith(apiUrl, analyticsUrl, script, deviceId, options);
}

ClientRun RunClientWith(const std::string& apiUrl, const std::string& analyticsUrl, const std::string& script,
                        const std::string& deviceId, const ClientOptions& options) {
    const std::string dir = TempDir("client" + std::to_string(++g_counter));
    const std::string dataDir = options.dataDir.empty() ? dir + "/data" : options.dataDir;
    if (!options.store.empty() && !PrefillStore(dataDir, options.store)) {
        ClientRun failed;
        failed.stderrText = "the client's store could not be prepared";
        return failed;
    }
    const std::string scriptPath = dir + "/run.script", errPath = dir + "/stderr.txt";
    std::ofstream(scriptPath) << script;
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int devnull = open("/dev/null", O_WRONLY);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> args = {BinaryBeside("arena-client"), "--api", apiUrl, "--analytics", analyticsUrl, "--data",
                                     dataDir, "--device-id", deviceId, "--headless", "--script", scriptPath};
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    const int pid = Spawn(args, devnull, err);
    close(err);
    close(devnull);
    ClientRun run;
    run.status = WaitExit(pid, options.limitSeconds);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.stderrText = ReadFile(errPath);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}

rapidjson::Document LoadDump(const std::string& path) {
    rapidjson::Document doc;
    const std::string text = ReadFile(path);
    doc.Parse(text.c_str());
    if (doc.HasParseError()) doc.SetNull();
    return doc;
}

const rapidjson::Value& Tree(const rapidjson::Document& dump) {
    static const rapidjson::Value empty(rapidjson::kObjectType);
    if (!dump.IsObject() || !dump.HasMember("tree") || !dump["tree"].IsObject()) return empty;
    return dump["tree"];
}

const rapidjson::Value* FindNode(const rapidjson::Value& tree, const std::string& name) {
    if (!tree.IsObject()) return nullptr;
    if (tree.HasMember("name") && tree["name"].IsString() && name == tree["name"].GetString()) return &tree;
    if (!tree.HasMember("children") || !tree["children"].IsArray()) return nullptr;
    for (const rapidjson::Value& child : tree["children"].GetArray())
        if (const rapidjson::Value* found = FindNode(child, name)) return found;
    return nullptr;
}

bool Flag(const rapidjson::Value* node, const char* field) {
    return node && node->HasMember(field) && (*node)[field].IsBool() && (*node)[field].GetBool();
}

double Number(const rapidjson::Value* node, const char* field) {
    return node && node->HasMember(field) && (*node)[field].IsNumber() ? (*node)[field].GetDouble() : -1e9;
}

std::string Text(const rapidjson::Value* node, const char* field) {
    return node && node->HasMember(field) && (*node)[field].IsString() ? (*node)[field].GetString() : std::string();
}

std::string StringTableText(const std::string& key) {
    const std::string table = ReadFile(BinaryBeside("../res/string/strings.xml"));
    const std::string open = "name=\"" + key + "\">";
    const size_t at = table.find(open);
    if (at == std::string::npos) return std::string();
    const size_t start = at + open.size();
    const size_t end = table.find("</string>", start);
    return end == std::string::npos ? std::string() : table.substr(start, end - start);
}

}  // namespace e2e
