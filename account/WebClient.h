// The web API client: each operation formats one GET URL against the endpoint and hands it to the
// engine's HTTP client; the reply, parsed as JSON, goes to the one callback, routed by the request's
// tag (the operation's name). Operations may be called from any thread; replies and every callback
// come on the engine's main thread.
#pragma once

#include <memory>
#include <string>

#include <rapidjson/document.h>

namespace engine {
class HttpResponse;
}

namespace account {

// Called on the main thread. status: the HTTP status, or -1 when there was no usable reply. ret:
// the reply's "ret" when status is 200, else -1 (0: accepted). msg: the reply's "msg" when status
// is 200, else a failure text. doc: the whole reply (an empty object when there was none), valid
// only during the call.
class WebCallback {
public:
    virtual ~WebCallback() = default;
    virtual void on_login(int status, int ret, const char* msg, const rapidjson::Document& doc) = 0;
    virtual void on_set_nick_name(int status, int ret, const char* msg, const rapidjson::Document& doc) = 0;
    virtual void on_game_list(int status, int ret, const char* msg, const rapidjson::Document& doc) = 0;
    virtual void on_arena_list(int status, int ret, const char* msg, const rapidjson::Document& doc) = 0;
    virtual void on_user_info_on_arena(int status, int ret, const char* msg, const rapidjson::Document& doc) = 0;
    virtual void on_arena_rules(int status, int ret, const char* msg, const rapidjson::Document& doc) = 0;
    virtual void on_game_rank(int status, int ret, const char* msg, const rapidjson::Document& doc) = 0;
};

// RFC 3986 percent-encoding of the unreserved set: A-Z a-z 0-9 - . _ ~ kept, every other byte
// "%" and two upper-case hexadecimal digits.
std::string UrlEncode(const std::string& text);
// The upper-case hexadecimal digit of a nibble (0-15).
char Char2Hex(unsigned char nibble);

class WebClient {
public:
    // The web API endpoint: the build's setting unless the host set another (before any request).
    static void SetEndpoint(const std::string& url);
    static std::string GetEndpoint();

    // Request URLs are formatted into a buffer of this size (longer ones are cut to 1023 bytes).
    static constexpr size_t kUrlBufferSize = 1024;

    // Sets the HTTP client's process-wide time-outs to 10 s (connect) and 5 s (read); every
    // request sets its own before it is handed over. The first instance must be made on the main
    // thread (the HTTP client's first use).
    explicit WebClient(WebCallback* callback);
    virtual ~WebClient();

    // Tag "login"; queued. The version is sent as it is, every other text percent-encoded.
    void login(const char* deviceId, const char* version, const char* type, const char* pid,
               const char* loginToken, int autoNewAccount);
    // Tag "set_nick_name"; immediate.
    void set_nick_name(const char* deviceId, const char* loginToken, const char* nickName, int arenaId);
    // Tag "get_game_list"; immediate.
    void get_game_list(const char* deviceId, const char* loginToken);
    // Tag "get_arena_list"; immediate.
    void get_arena_list(const char* deviceId, const char* loginToken, int gameId);
    // Tag "get_user_info_on_arena"; queued. A transport failure is not reported.
    void get_user_info_on_arena(const char* deviceId, const char* loginToken, int gameId, int arenaId);
    // Tag "get_arena_rules"; queued.
    void get_arena_rules(const char* deviceId, const char* loginToken, int arenaId);
    // Tag "get_game_rank"; queued.
    void get_game_rank(const char* deviceId, const char* loginToken, int gameId);

    // GET url with the tag; the two time-outs in seconds, whose sum is also the request's deadline
    // (the whole time it may take); immediate: a thread of its own, else the HTTP client's one queue.
    void sendRequest(const std::string& url, const char* tag, int connectTimeout, int readTimeout,
                     bool immediate);

    // The reply dispatcher (main thread; the HTTP client's completion).
    void onHttpRequestCompleted(engine::HttpResponse* response);

private:
    WebCallback* m_callback;  // not owned; set once
    // Completions of requests still in flight when this client is destroyed find it expired and
    // are dropped (main thread only).
    std::shared_ptr<WebClient*> m_self;
};

}  // namespace account
