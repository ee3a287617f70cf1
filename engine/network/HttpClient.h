// HTTP client on libcurl. GET (and POST) requests carry a tag; one queue is served in order by one
// worker thread (send), immediate requests run on threads of their own (sendImmediate). Completion
// is always delivered on the main thread, through the scheduler's main-thread queue.
#pragma once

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
    const Callback& getCallback() const { return m_callback; }

private:
    Type m_type = Type::GET;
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
    // True when the transfer completed (any HTTP status); false on connect/read failure or time-out.
    bool isSucceed() const { return m_succeed; }
    long getResponseCode() const { return m_responseCode; }
    const std::vector<char>& getResponseData() const { return m_data; }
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
    static HttpClient* getInstance();
    // Stops the worker after the running transfer; queued requests are dropped.
    static void destroyInstance();

    // Seconds. Process-wide; a request takes the values in force when it is handed over.
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect() const;
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead() const;

    // Appends to the one queue (retains the request until its completion ran).
    void send(HttpRequest* request);
    // Starts the request at once on a thread of its own.
    void sendImmediate(HttpRequest* request);

private:
    HttpClient();
    ~HttpClient();
    struct Impl;
    Impl* m_impl;
};

}  // namespace engine
