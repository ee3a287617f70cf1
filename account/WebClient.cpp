/*
 * Turns account and arena operations into GET requests and delivers their replies to one
 * WebCallback. An operation formats a URL from the shared endpoint and its arguments, then calls
 * sendRequest with a tag, and the engine's HTTP client later runs onHttpRequestCompleted. That
 * function looks the tag up in kOperations to find the handler and the texts for failures. The
 * endpoint is shared by all instances under a mutex, while completions reach a client through a
 * weak pointer, so a reply arriving after its destruction is dropped.
 */
#include "WebClient.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "BuildSettings.h"
#include "JsonRead.h"
#include "XMLParser.h"
#include "network/HttpClient.h"

namespace account {

namespace {

// Passed as both the connect and the read time-out, so sendRequest gives each operation here a
// deadline of 3 + 3 = 6 seconds.
constexpr int kRequestTimeoutSeconds = 3;

std::mutex g_endpointMutex;                 // guards g_endpoint
std::string g_endpoint = ARENA_API_URL;     // guarded by g_endpointMutex

using Handler = void (WebCallback::*)(int, int, const char*, const rapidjson::Document&);

// Routing of replies by tag: the callback, the failure text for a non-200 status, and the
// string-table key of the text for no reply (null: no call).
struct Operation {
    // Must match, character for character, the tag its operation passes to sendRequest; otherwise
    // the lookup fails and the reply is dropped without a callback.
    const char* tag;
    Handler handler;
    // Also used when the status is 200 but the JSON does not read as a reply.
    const char* failureText;
    // Also used when a response did arrive but its body is not JSON, whatever its status.
    const char* noReplyKey;
};

// A new operation needs a row here as well as its request method. The rows can share one handler
// type because the reply callbacks have the same signature.
const Operation kOperations[] = {
    {"login", &WebCallback::on_login, "login http request failed", "login_timeout"},
    {"set_nick_name", &WebCallback::on_set_nick_name, "set nick name http request failed", "setnickname_timeout"},
    {"get_game_list", &WebCallback::on_game_list, "get game list http request failed", "gamelist_timeout"},
    {"get_arena_list", &WebCallback::on_arena_list, "get arena list http request failed", "arenalist_timeout"},
    {"get_user_info_on_arena", &WebCallback::on_user_info_on_arena, "get arena info http request failed", nullptr},
    {"get_arena_rules", &WebCallback::on_arena_rules, "get arena rules http request failed", "arenarules_timeout"},
    {"get_game_rank", &WebCallback::on_game_rank, "get game rank http request failed", "gamerank_timeout"},
};

// Compares the text of the tags, not their addresses, since the tag comes back from the request as
// a string. Returns null for an unknown tag.
const Operation* FindOperation(const std::string& tag) {
    for (const Operation& op : kOperations)
        if (tag == op.tag) return &op;
    return nullptr;
}

// A null argument becomes an empty value, so the parameter still appears in the URL as "name=".
std::string Enc(const char* text) { return UrlEncode(text ? text : ""); }
// Passing a null pointer to a "%s" conversion is undefined, hence the empty string.
const char* Raw(const char* text) { return text ? text : ""; }

// The request URL: the format in a buffer of kUrlBufferSize, cut to fit.
std::string FormatUrl(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatUrl(const char* format, ...) {
    char buffer[WebClient::kUrlBufferSize];
    va_list args;
    va_start(args, format);
    // The result is the length the whole text would need, so a value of 1024 or more means the URL
    // was cut, not that formatting failed. Only a negative result is an error, and it yields an
    // empty URL.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return std::string();
    return std::string(buffer);
}

}  // namespace

// The mask keeps the result a valid digit for any input; 11 gives 'A' + 1, which is 'B'.
char Char2Hex(unsigned char nibble) {
    nibble &= 0x0F;
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10));
}

std::string UrlEncode(const std::string& text) {
    std::string out;
    // Worst case: every byte becomes three, so the loop never has to grow the string.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            // The high nibble goes first: a space, 0x20, becomes "%20", and the byte 0xE9 becomes
            // "%E9". Multi-byte UTF-8 characters are encoded byte by byte.
            out += '%';
            out += Char2Hex(c >> 4);
            out += Char2Hex(c & 0x0F);
        }
    }
    return out;
}

// Affects only URLs formatted afterwards; a request already handed over keeps the endpoint it was
// built with.
void WebClient::SetEndpoint(const std::string& url) {
    std::lock_guard<std::mutex> lock(g_endpointMutex);
    g_endpoint = url;
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// endpoint.
std::string WebClient::GetEndpoint() {
    std::lock_guard<std::mutex> lock(g_endpointMutex);
    return g_endpoint;
}

WebClient::WebClient(WebCallback* callback) : m_callback(callback), m_self(std::make_shared<WebClient*>(this)) {
    engine::HttpClient* http = engine::HttpClient::getInstance();
    http->setTimeoutForConnect(10);
    http->setTimeoutForRead(5);
}

// Destroying m_self is what expires the weak pointers held by pending completions. The requests
// themselves are not cancelled.
WebClient::~WebClient() = default;

void WebClient::login(const char* deviceId, const char* version, const char* type, const char* pid,
                      const char* loginToken, int autoNewAccount) {
    // The strings returned by GetEndpoint and Enc are temporaries that live until the end of this
    // full statement, so their c_str() pointers stay valid while FormatUrl reads them. The other
    // operations rely on the same rule.
    std::string url = FormatUrl(
        "%s?m=Client&a=device_login&version=%s&autonewacc=%d&type=%s&deviceid=%s&pid=%s&logintoken=%s"
        "&autoname=1&als=1",
        GetEndpoint().c_str(), Raw(version), autoNewAccount, Enc(type).c_str(), Enc(deviceId).c_str(),
        Enc(pid).c_str(), Enc(loginToken).c_str());
    sendRequest(url, "login", kRequestTimeoutSeconds, kRequestTimeoutSeconds, false);
}

// The encoded name counts against the URL buffer: a three-byte UTF-8 character takes nine bytes
// there.
void WebClient::set_nick_name(const char* deviceId, const char* loginToken, const char* nickName, int arenaId) {
    std::string url = FormatUrl("%s?a=modify_nick_name&m=Client&deviceid=%s&nick_name=%s&logintoken=%s&arenaid=%d",
                                GetEndpoint().c_str(), Enc(deviceId).c_str(), Enc(nickName).c_str(),
                                Enc(loginToken).c_str(), arenaId);
    sendRequest(url, "set_nick_name", kRequestTimeoutSeconds, kRequestTimeoutSeconds, true);
}

void WebClient::get_game_list(const char* deviceId, const char* loginToken) {
    std::string url = FormatUrl("%s?m=Arena&a=arena_game_list&deviceid=%s&logintoken=%s", GetEndpoint().c_str(),
                                Enc(deviceId).c_str(), Enc(loginToken).c_str());
    sendRequest(url, "get_game_list", kRequestTimeoutSeconds, kRequestTimeoutSeconds, true);
}

void WebClient::get_arena_list(const char* deviceId, const char* loginToken, int gameId) {
    std::string url = FormatUrl("%s?m=Arena&a=arena_list&deviceid=%s&logintoken=%s&gameid=%d",
                                GetEndpoint().c_str(), Enc(deviceId).c_str(), Enc(loginToken).c_str(), gameId);
    sendRequest(url, "get_arena_list", kRequestTimeoutSeconds, kRequestTimeoutSeconds, true);
}

void WebClient::get_user_info_on_arena(const char* deviceId, const char* loginToken, int gameId, int arenaId) {
    std::string url = FormatUrl("%s?m=Arena&a=arena_account&deviceid=%s&logintoken=%s&gameid=%d&arenaid=%d",
                                GetEndpoint().c_str(), Enc(deviceId).c_str(), Enc(loginToken).c_str(), gameId,
                                arenaId);
    sendRequest(url, "get_user_info_on_arena", kRequestTimeoutSeconds, kRequestTimeoutSeconds, false);
}

void WebClient::get_arena_rules(const char* deviceId, const char* loginToken, int arenaId) {
    std::string url = FormatUrl("%s?m=Arena&a=get_arena_rule&deviceid=%s&logintoken=%s&arenaid=%d",
                                GetEndpoint().c_str(), Enc(deviceId).c_str(), Enc(loginToken).c_str(), arenaId);
    sendRequest(url, "get_arena_rules", kRequestTimeoutSeconds, kRequestTimeoutSeconds, false);
}

// The parameter is spelled "game_id" in this request, but "gameid" in the arena list and arena
// account requests.
void WebClient::get_game_rank(const char* deviceId, const char* loginToken, int gameId) {
    std::string url = FormatUrl("%s?m=Arena&a=get_account_rank&deviceid=%s&logintoken=%s&game_id=%d",
                                GetEndpoint().c_str(), Enc(deviceId).c_str(), Enc(loginToken).c_str(), gameId);
    sendRequest(url, "get_game_rank", kRequestTimeoutSeconds, kRequestTimeoutSeconds, false);
}

void WebClient::sendRequest(const std::string& url, const char* tag, int connectTimeout, int readTimeout,
                            bool immediate) {
    engine::HttpRequest* request = new engine::HttpRequest();
    request->setRequestType(engine::HttpRequest::Type::GET);
    request->setUrl(url);
    request->setTag(tag ? tag : "");
    // The two time-outs are also the request's whole time: a reply that trickles in is cut there
    // and reported as no reply, and the requests queued behind it wait no longer than that.
    request->setDeadline(connectTimeout + readTimeout);
    // The completion captures this weak pointer instead of the client itself, because the request
    // can outlive the client.
    std::weak_ptr<WebClient*> self = m_self;
    request->setResponseCallback([self](engine::HttpResponse* response) {
        if (auto alive = self.lock()) (*alive)->onHttpRequestCompleted(response);
    });
    engine::HttpClient* http = engine::HttpClient::getInstance();
    http->setTimeoutForConnect(connectTimeout);
    http->setTimeoutForRead(readTimeout);
    if (immediate)
        http->sendImmediate(request);
    else
        http->send(request);
    request->release();  // the HTTP client holds it until the completion ran
}

void WebClient::onHttpRequestCompleted(engine::HttpResponse* response) {
    // Without a callback the reply is dropped here, before any parsing.
    if (!m_callback || !response || !response->getHttpRequest()) return;
    const Operation* op = FindOperation(response->getHttpRequest()->getTag());
    if (!op) return;

    rapidjson::Document doc;
    if (response->isSucceed()) {
        const std::vector<char>& data = response->getResponseData();
        std::string body(data.begin(), data.end());  // NUL-terminated copy
        if (ParseJson(doc, body.c_str(), body.size())) {
            // Passed on only after ReadReplyRet succeeds. A 200 reply with ret 0 reaches the
            // handler as (200, 0, msg), while a JSON body with status 500 arrives as (500, -1,
            // failure text).
            int32_t ret = -1;
            if (response->getResponseCode() == 200 && ReadReplyRet(doc, &ret)) {
                const std::string msg = BoundedText(&doc, "msg", kMaxServerMessageBytes);
                (m_callback->*op->handler)(200, ret, msg.c_str(), doc);
            } else if (response->getResponseCode() == 200) {
                // JSON, but not a reply: refused with the operation's failure text, never taken
                // for an accepted one with every field missing.
                (m_callback->*op->handler)(200, -1, op->failureText, doc);
            } else {
                (m_callback->*op->handler)(static_cast<int>(response->getResponseCode()), -1, op->failureText, doc);
            }
            // Keeps a parsed reply from also being reported as no reply below. A failed transfer
            // or a body that does not parse falls through.
            return;
        }
    }
    if (!op->noReplyKey) return;
    rapidjson::Document empty;
    // A new Document holds null, and RapidJSON's member lookups require an object; this lets
    // handlers query fields and simply find none.
    empty.SetObject();
    // Held in a local so that the pointer given to the handler stays valid during the call.
    std::string text = shell::LocalizedString(op->noReplyKey);
    (m_callback->*op->handler)(-1, -1, text.c_str(), empty);
}

}  // namespace account
