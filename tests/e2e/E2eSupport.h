// End-to-end support: the simulator and the client as child processes on loopback, the client
// driven by a script in headless mode, and the tree dumps it writes read back as JSON.
#pragma once
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

namespace e2e {

// What the simulator runs beyond the web API and the arena live server.
struct SimulatorOptions {
    bool game = false;                   // the game servers and the fights
    bool rtmp = false;                   // the fights published over RTMP (needs nginx; with `game`)
    std::vector<std::string> extraArgs;  // e.g. {"--countdown", "3"}
};

// The simulator on free ports (no bots, no RTMP and no game servers unless asked), stopped with
// SIGTERM on destruction.
class Simulator {
public:
    Simulator() : Simulator(SimulatorOptions()) {}
    explicit Simulator(const SimulatorOptions& options);
    ~Simulator();
    bool ok() const { return !m_apiUrl.empty(); }
    const std::string& apiUrl() const { return m_apiUrl; }   // http://127.0.0.1:PORT/api
    std::string baseUrl() const;                              // http://127.0.0.1:PORT
    int webPort() const { return m_webPort; }
    // The arena live server's port (0 when it did not say).
    int alsPort() const;
    // The ports it announced, as flags ("--web-port", "N", "--gs-port", "N", ...).
    const std::vector<std::string>& portFlags() const { return m_portFlags; }
    // POST /control/<route> with a JSON body; true on HTTP 200.
    bool control(const std::string& route, const std::string& json) const;
    // GET /control/<route> body ("" on failure).
    std::string get(const std::string& route) const;
    // POST /control/<route> with a JSON body; the answer's body ("" unless HTTP 200).
    std::string post(const std::string& route, const std::string& json) const;
    // Its log so far (across restarts).
    std::string log() const;
    // Stops the simulator (SIGTERM, as a service manager would) and starts a new one on the same
    // ports with the same options: it knows nothing of what the first one had (accounts, tokens,
    // queues). False when the new one did not come up on them.
    bool Restart();

private:
    bool Launch(const std::vector<std::string>& flags);

    int m_pid = -1;
    int m_webPort = 0;
    std::string m_apiUrl;
    std::string m_logDir;
    std::vector<std::string> m_flags;      // its flags but the ports
    std::vector<std::string> m_portFlags;  // --web-port N --als-port N ... as the first one bound them
};

struct ClientRun {
    int status = -1;       // exit status; -1: killed after the time limit
    std::string stderrText;
    double seconds = 0;
};

// Integer values the client finds in its key-value store when it starts (e.g. {"protocol", 0}).
using StoreValues = std::vector<std::pair<std::string, long long>>;

// Runs arena-client --headless --script against `apiUrl` with its own data folder and device id.
ClientRun RunClient(const std::string& apiUrl, const std::string& analyticsUrl, const std::string& script,
                    const std::string& deviceId, double limitSeconds = 60, const StoreValues& store = {});

// The same with more to say about the run.
struct ClientOptions {
    double limitSeconds = 60;
    StoreValues store;
    std::string dataDir;                 // kept after the run (a later run finds its store); empty: a fresh one
    std::vector<std::string> extraArgs;  // more flags, e.g. {"--client-package", URL}
    bool giveDeviceId = true;            // false: no --device-id (the client finds or makes its own)
    long long fileSizeLimit = -1;        // bytes any file of the client may grow to (a full disk); -1: none
    std::string stderrPath;              // where its standard error goes (kept); empty: a file of the run's
    std::vector<std::string> env;        // more environment for it ("NAME=value")
};
ClientRun RunClientWith(const std::string& apiUrl, const std::string& analyticsUrl, const std::string& script,
                        const std::string& deviceId, const ClientOptions& options);

// A fresh folder for one test's files.
std::string TempDir(const std::string& tag);

// A dump written by the script ("dump FILE.json"); IsObject() false when unreadable.
rapidjson::Document LoadDump(const std::string& path);
// The first node named `name` in the dump's tree (depth first), or null; `within` narrows the search.
const rapidjson::Value* FindNode(const rapidjson::Value& tree, const std::string& name);
// The tree of a dump.
const rapidjson::Value& Tree(const rapidjson::Document& dump);
bool Flag(const rapidjson::Value* node, const char* field);
double Number(const rapidjson::Value* node, const char* field);
std::string Text(const rapidjson::Value* node, const char* field);

// A text of the app's string table (the build's res/string/strings.xml).
std::string StringTableText(const std::string& key);

}  // namespace e2e
