// A hostile peer for end-to-end tests: a proxy between the client and the simulator that passes
// web and live-server traffic through and, by the mode the test sets, rewrites it. The client is
// pointed at apiUrl(); the login reply's live-server port is rewritten to the proxy's, so the
// live-server connection runs through it too. Every socket is loopback. Thread-safe: the test's
// thread sets modes while the proxy's connection threads read them (one mutex).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

// What the proxy does with one web request.
struct WebAnswer {
    enum class Kind {
        Pass,   // the simulator's reply as it is
        Body,   // the simulator's status line and headers, this body (Content-Length fixed)
        Idle,   // read the request and never answer (the connection stays open)
        Drip,   // the simulator's reply, one byte every `dripMs`
    };
    Kind kind = Kind::Pass;
    std::string body;
    int dripMs = 200;
};

// What the live-server half injects into a session.
struct AlsInjection {
    std::string bytes;        // sent to the client right after the accepted handshake
    bool closeAfter = false;  // then cut the session (both ways)
};

class Proxy {
public:
    Proxy() = default;
    ~Proxy() { Stop(); }
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    // Listens on free loopback ports in front of the simulator's web and live-server ports.
    bool Start(int webUpstreamPort, int alsUpstreamPort);
    // Closes every listener and connection and joins the threads.
    void Stop();
    std::string apiUrl() const { return "http://127.0.0.1:" + std::to_string(m_webPort) + "/api"; }
    int webPort() const { return m_webPort; }
    int alsPort() const { return m_alsPort; }

    // Answers to the web operation `op` (the query's action "a", e.g. "device_login"; "" for every one): the n-th request of
    // it gets answers[n], later ones the last answer. Replaces what was set for `op`.
    void SetWeb(const std::string& op, std::vector<WebAnswer> answers);
    void ClearWeb();
    // Requests of `op` seen so far ("" counts all).
    int WebRequests(const std::string& op) const;

    // Bytes for the next live-server session after its handshake (once; a new call replaces it).
    void InjectAls(const AlsInjection& injection);
    // Bytes for a session already running: sent after the next frame the server sends it (once; a
    // new call replaces it). MidSessionInjections() counts those sent.
    void InjectAlsMidSession(const AlsInjection& injection);
    int MidSessionInjections() const { return m_midInjections.load(); }
    // Rewrites the arena JSON of every snapshot (notification 1) the server sends; null: none.
    void RewriteSnapshots(std::function<std::string(const std::string&)> rewrite);
    // The game server's half (before the client logs in): TCP and UDP on one free port number in
    // front of the game server's; the arenas' "gs_port" in the live server's and the web API's
    // JSON, and the UDP port of the game handshake, are rewritten to it.
    bool StartGame(int gameUpstreamPort);
    int gamePort() const { return m_gamePort; }
    // True once the client's media address is known (its first datagram).
    bool GameClientKnown() const;
    // Sends datagrams to the client's media address as if from the game server; kTokenMark in a
    // datagram (8 bytes at offset 4) is replaced by the running session's token.
    static constexpr const char* kTokenMark = "@TOKEN@@";
    void SendToGameClient(const std::vector<std::string>& datagrams);
    // Rewrites every datagram from the game server before it goes on (null: none).
    void RewriteGameDatagrams(std::function<void(std::string&)> rewrite);
    // Datagrams from the game server passed on so far.
    int GameDatagrams() const { return m_gameDatagrams.load(); }

    // Live-server sessions accepted (handshake answered with result 0) so far.
    int AlsSessions() const { return m_alsSessions.load(); }
    // Snapshots passed to the client so far.
    int Snapshots() const { return m_snapshots.load(); }

private:
    void AcceptLoop(int listener, bool web);
    void AcceptLoop(int listener, bool web, bool game);
    void ServeWeb(int client);
    void ServeAls(int client);
    void ServeGame(int client);
    // Both live-server and game sessions: connects upstream, copies the client's bytes up as they
    // come, and hands each framed message from the server to `forward` (which sends it on, rewritten
    // or not; false ends the session). Closes and untracks both sockets at the end.
    void RelayFrames(int client, int upstreamPort, const std::function<bool(uint16_t, std::string&)>& forward);
    void RelayDatagrams();
    // `"gs_port":<upstream>` to the proxy's port in place (same length: ephemeral ports have five digits).
    void RewriteGamePort(std::string& bytes) const;
    WebAnswer NextAnswer(const std::string& op);
    void Track(int fd);
    void Untrack(int fd);

    int m_webUpstream = 0, m_alsUpstream = 0;
    int m_webPort = 0, m_alsPort = 0;
    int m_webListener = -1, m_alsListener = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_alsSessions{0};
    std::atomic<int> m_snapshots{0};
    std::atomic<int> m_midInjections{0};
    std::atomic<int> m_gameDatagrams{0};
    int m_gameUpstream = 0, m_gamePort = 0;
    int m_gameListener = -1, m_udp = -1;

    mutable std::mutex m_mutex;  // guards everything below
    std::map<std::string, std::vector<WebAnswer>> m_web;
    std::map<std::string, int> m_seen;
    std::unique_ptr<AlsInjection> m_injection;
    std::unique_ptr<AlsInjection> m_midInjection;
    std::function<std::string(const std::string&)> m_rewrite;
    std::function<void(std::string&)> m_gameRewrite;
    std::string m_gameToken;        // the running game session's token (8 bytes), "" before
    bool m_gameClientKnown = false;
    uint32_t m_gameClientAddr = 0;  // the client's media address (network order)
    uint16_t m_gameClientPort = 0;
    std::vector<int> m_open;             // sockets to shut down on Stop
    std::vector<std::thread> m_threads;  // joined on Stop
};

// Frame building for live-server injections (the wire format of docs/protocols/als.md).
std::string AlsFrame(uint16_t type, const std::string& payload);
std::string U16(uint16_t v);
std::string U32(uint32_t v);
std::string AlsString(const std::string& text);

}  // namespace hostile
