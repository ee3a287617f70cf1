// One HTTP/1.x request and its answer as the simulator's HTTP front hands them to its routes, and the
// bounded parsing of a request from the bytes received so far.
#pragma once

#include <cstddef>
#include <map>
#include <regex>
#include <string>

namespace sim {

struct HttpRequest {
    std::string method, target, path;  // path: the target before '?', percent-decoded
    int minorVersion = 1;               // HTTP/1.0 or HTTP/1.1
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::multimap<std::string, std::string> params;   // the query's, and a form body's
    std::string body;
    std::smatch matches;  // of the route's pattern against path

    bool has_param(const std::string& name) const { return params.count(name) != 0; }
    std::string get_param_value(const std::string& name) const;
    std::string header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string body, contentType = "text/plain";
    void set_content(const std::string& content, const std::string& type) {
        body = content;
        contentType = type;
    }
};

struct HttpLimits {
    size_t maxHead = 16 * 1024;   // request line and headers
    size_t maxBody = 64 * 1024;
};

enum class ParseResult {
    Incomplete,   // more bytes needed
    Complete,     // *consumed bytes hold one whole request
    Bad,          // 400
    HeadTooLarge, // 431
    BodyTooLarge, // 413
    Unsupported,  // 501: a body without a length (chunked)
};

// Parses one request from the start of `in`. On Complete, *req holds it and *consumed its length.
ParseResult ParseRequest(const std::string& in, const HttpLimits& limits, HttpRequest* req, size_t* consumed);

// Percent-decoding; plusAsSpace for query and form fields.
std::string DecodeUrl(const std::string& s, bool plusAsSpace);
void ParseQuery(const std::string& query, std::multimap<std::string, std::string>* out);

// The whole answer on the wire: status line, Content-Type, Content-Length, Connection, body.
std::string SerializeResponse(const HttpResponse& res, bool keepAlive);
const char* StatusText(int status);

}  // namespace sim
