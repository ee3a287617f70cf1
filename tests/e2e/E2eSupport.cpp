/*
 * Spawns the simulator and the client as processes, talks to the simulator over HTTP and parses
 * what the client wrote. A Simulator keeps the port flags reported at start so that Restart can
 * ask for the same ports again. RunClientWith covers a whole client run, from filling its store
 * and writing the script to collecting the exit status and removing the run's folder, so files a
 * test wants to keep must live elsewhere. Dumps go through LoadDump, Tree and FindNode, and the
 * field readers accept the null that a failed search gives.
 */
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "SimulatorProcess.h"

namespace e2e {

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file; LoadDump and
// StringTableText turn that into their own failure result.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using childproc::BinaryBeside;

// Atomic because ClientTest::LaunchWith calls RunClientWith on other threads, so two runs may
// count at once.
std::atomic<int> g_counter{0};

}  // namespace

std::string TempDir(const std::string& tag) {
    const char* root = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so it gets a
    // writable, null-terminated copy of the pattern.
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/arena-e2e-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? made : std::string();
}

Simulator::Simulator(const SimulatorOptions& options) {
    m_logDir = TempDir("simlog");
    // No ports among these: Restart puts the ones from m_portFlags in front.
    m_flags = {"--bots", "0", "--log", m_logDir + "/sim.log"};
    if (!options.rtmp) m_flags.push_back("--no-rtmp");
    if (!options.game) m_flags.push_back("--no-game");
    m_flags.insert(m_flags.end(), options.extraArgs.begin(), options.extraArgs.end());
    Launch(m_flags);
}

bool Simulator::Launch(const std::vector<std::string>& flags) {
    const childproc::StartedSimulator started = childproc::StartSimulator(flags);
    m_pid = started.pid;
    m_apiUrl = started.apiUrl;
    m_portFlags = started.portFlags;
    // For an address ending in :8080/api the last colon precedes the port and atoi stops at the
    // slash, giving 8080.
    if (!m_apiUrl.empty()) m_webPort = std::atoi(m_apiUrl.c_str() + m_apiUrl.rfind(':') + 1);
    return !m_apiUrl.empty();
}

int Simulator::alsPort() const {
    // Stops one short of the end, since a flag needs a value after it.
    for (size_t i = 0; i + 1 < m_portFlags.size(); ++i)
        if (m_portFlags[i] == "--als-port") return std::atoi(m_portFlags[i + 1].c_str());
    return 0;
}

bool Simulator::Restart() {
    // Launch overwrites m_apiUrl and m_portFlags, so the old address and a copy of the flags are
    // taken first.
    const std::string before = m_apiUrl;
    std::vector<std::string> flags = m_portFlags;  // its own ports; free ones for what it did not run
    flags.insert(flags.end(), m_flags.begin(), m_flags.end());
    // The old process has to go before the new one can bind the same ports.
    if (m_pid > 0) childproc::Stop(m_pid, 10);
    m_pid = -1;
    // Coming up on another port counts as failure too, because a client launched earlier still
    // holds the old address.
    return Launch(flags) && m_apiUrl == before;
}

Simulator::~Simulator() {
    if (m_pid > 0) childproc::Stop(m_pid, 10);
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
    // SQLite usually hands out a handle even when opening fails, so it is closed on this path as
    // well.
    if (sqlite3_open((dataDir + "/UserDefault.sqlite").c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* set = nullptr;
    // REPLACE lets the last of duplicate keys win: protocol 0 followed by protocol 2 leaves 2. If
    // the table could not be made, set stays null and the loop ends at once.
    ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)", -1, &set, nullptr) == SQLITE_OK;
    for (const auto& kv : values) {
        if (!ok) break;
        sqlite3_bind_text(set, 1, kv.first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(set, 2, kv.second);
        ok = sqlite3_step(set) == SQLITE_DONE;
        // A stepped statement must be reset before its parameters can be bound again for the next
        // pair.
        sqlite3_reset(set);
    }
    // Finalizing null does nothing. A live statement has to be finalized first, or sqlite3_close
    // refuses with SQLITE_BUSY.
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
        // Status stays -1 here, as after a timeout; stderrText tells the two apart.
        ClientRun failed;
        failed.stderrText = "the client's store could not be prepared";
        return failed;
    }
    const std::string scriptPath = dir + "/run.script";
    const std::string errPath = options.stderrPath.empty() ? dir + "/stderr.txt" : options.stderrPath;
    // The temporary stream closes at the end of this statement, so the whole script is written out
    // before the client starts.
    std::ofstream(scriptPath) << script;
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int devnull = open("/dev/null", O_WRONLY);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> args = {BinaryBeside("arena-client"), "--api", apiUrl, "--analytics", analyticsUrl, "--data",
                                     dataDir, "--headless", "--script", scriptPath};
    if (options.giveDeviceId) args.insert(args.end(), {"--device-id", deviceId});
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    const pid_t pid = childproc::SpawnLimited(args, devnull, err, options.fileSizeLimit, options.env);
    close(err);
    close(devnull);
    ClientRun run;
    run.status = childproc::WaitExit(pid, options.limitSeconds);
    if (run.status == -1) childproc::Stop(pid, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read before the folder is removed, since errPath lies inside it unless the test named its
    // own file.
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
    // Static because a reference to it is returned. FindNode gives null for this empty object, so
    // a bad dump looks like a missing node.
    static const rapidjson::Value empty(rapidjson::kObjectType);
    if (!dump.IsObject() || !dump.HasMember("tree") || !dump["tree"].IsObject()) return empty;
    return dump["tree"];
}

const rapidjson::Value* FindNode(const rapidjson::Value& tree, const std::string& name) {
    if (!tree.IsObject()) return nullptr;
    // The node is tested before its children, so of two nodes with the same name the outer or
    // earlier one wins. The pointer leads into the document, which must outlive it.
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
    // -1e9 marks a missing or non-numeric field, because 0 could be a real value.
    return node && node->HasMember(field) && (*node)[field].IsNumber() ? (*node)[field].GetDouble() : -1e9;
}

std::string Text(const rapidjson::Value* node, const char* field) {
    return node && node->HasMember(field) && (*node)[field].IsString() ? (*node)[field].GetString() : std::string();
}

std::string StringTableText(const std::string& key) {
    const std::string table = ReadFile(BinaryBeside("../res/string/strings.xml"));
    // The closing quote keeps the key ok from matching a longer one such as ok2. The bracket right
    // after it means that name must be the last attribute of the tag.
    const std::string open = "name=\"" + key + "\">";
    const size_t at = table.find(open);
    if (at == std::string::npos) return std::string();
    const size_t start = at + open.size();
    const size_t end = table.find("</string>", start);
    // The text is cut out as it stands in the XML, so an entity such as &amp; is not decoded.
    return end == std::string::npos ? std::string() : table.substr(start, end - start);
}

}  // namespace e2e
