// HTTP client on libcurl. GET (and POST) requests carry a tag; one queue is served in order by one
// worker thread (send), immediate requests run on threads of their own (sendImmediate) and can
// overtake the queue. Completion is always delivered on the main thread, through the scheduler's
// main-thread queue, with the success flag, the HTTP status, the body and the request (its tag).
//
// Time-outs: the connect time-out bounds connection set-up; the read time-out fails a transfer that
// receives no byte for that many seconds (curl's low-speed limit of 1 byte/s over that time), so a
// peer that accepts and never answers fails after about the read time-out while a long download that
// keeps flowing is not cut. 0 or less: no read time-out, curl's default connect time-out. A request
// may also carry a deadline, the whole time its transfer may take (connection included): a peer
// that drips a byte now and then passes the read time-out but not the deadline, and a queued
// request waits for the one ahead of it at most that one's deadline.
//
// Threads and references: the worker and the immediate threads work on copies of the request's
// URL, body and headers; they never touch the request object. The client retains the request in
// send()/sendImmediate() and releases it on the main thread after its callback ran.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace engine {

class HttpResponse;

class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };
    using Callback = std::function<void(HttpResponse* response)>;

    HttpRequest() = default;
    void setRequestType(Type type) { m_type = type; }
    Type getRequestType() const { return m_type; }
    void setUrl(const std::string& url) { m_url = url; }
    const std::string& getUrl() const { return m_url; }
    void setRequestData(const char* data, size_t length) { m_data.assign(data, data + length); }
    const std::vector<char>& getRequestData() const { return m_data; }
    void setHeaders(const std::vector<std::string>& headers) { m_headers = headers; }
    const std::vector<std::string>& getHeaders() const { return m_headers; }
    void setTag(const std::string& tag) { m_tag = tag; }
    const std::string& getTag() const { return m_tag; }
    void setResponseCallback(Callback callback) { m_callback = std::move(callback); }
    // Seconds the whole transfer may take; 0 or less: no deadline (the default).
    void setDeadline(int seconds) { m_deadline = seconds; }
    int getDeadline() const { return m_deadline; }
    const Callback& getCallback() const { return m_callback; }

private:
    Type m_type = Type::GET;
    int m_deadline = 0;
    std::string m_url, m_tag;
    std::vector<char> m_data;
    std::vector<std::string> m_headers;
    Callback m_callback;
};

class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;
    HttpRequest* getHttpRequest() const { return m_request; }
    // True when the transfer completed (any HTTP status); false on connect/read failure, time-out or
    // a body over HttpClient::kMaxResponseSize (the body is then empty).
    bool isSucceed() const { return m_succeed; }
    long getResponseCode() const { return m_responseCode; }
    const std::vector<char>& getResponseData() const { return m_data; }
    // curl's reason when the transfer failed.
    const std::string& getErrorBuffer() const { return m_error; }

    void setSucceed(bool s) { m_succeed = s; }
    void setResponseCode(long c) { m_responseCode = c; }
    std::vector<char>& responseData() { return m_data; }
    void setErrorBuffer(const std::string& e) { m_error = e; }

private:
    HttpRequest* m_request;  // retained
    bool m_succeed = false;
    long m_responseCode = -1;
    std::vector<char> m_data;
    std::string m_error;
};

class HttpClient {
public:
    // Largest response body accepted; a larger one fails the transfer.
    static constexpr size_t kMaxResponseSize = 16u * 1024u * 1024u;
    static constexpr int kDefaultConnectTimeout = 30;
    static constexpr int kDefaultReadTimeout = 60;

    // The first call must come from the main thread (it looks up the director's scheduler).
    static HttpClient* getInstance();
    // Main thread. Aborts the running transfers, joins the worker and waits (bounded) for the
    // immediate threads; queued requests are dropped and completions not yet run are not delivered
    // (their requests are still released, on the main thread).
    static void destroyInstance();

    // Seconds. Process-wide; a request takes the values in force when it is handed over.
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect() const;
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead() const;

    // Any thread. Appends to the one queue (retains the request until its completion ran).
    void send(HttpRequest* request);
    // Any thread. Starts the request at once on a thread of its own (retains it likewise).
    void sendImmediate(HttpRequest* request);

private:
    HttpClient();
    ~HttpClient();
    struct Impl;
    Impl* m_impl;  // owned; its members state their own guards
};

}  // namespace engine
