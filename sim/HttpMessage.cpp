/*
 * Turns the bytes received so far on a connection into a request, and an answer back into bytes.
 * ParseRequest keeps nothing between calls: each starts again at the front of the buffer, so the
 * caller appends bytes and calls again while the result is Incomplete. It settles the head first,
 * then the body's length, then the body, and only a whole request gets its path and parameters
 * decoded, through DecodeUrl and ParseQuery. SerializeResponse is independent of that path and
 * needs only the filled answer.
 */
#include "HttpMessage.h"

#include <cctype>
#include <cstdlib>

namespace sim {

// An absent parameter and an empty one both give an empty string; has_param tells them apart.
std::string HttpRequest::get_param_value(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// The lookup is exact and ParseRequest stores names in lower case, so a name with capitals finds
// nothing.
std::string HttpRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which bytes above 127 have where
    // char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strict decimal within limit; false for anything else.
bool parseLength(const std::string& v, size_t limit, size_t* out, bool* tooLarge) {
    // At most 19 digits keeps n below 10^19, which fits a 64-bit size_t, so the loop below cannot
    // wrap round.
    if (v.empty() || v.size() > 19) {
        *tooLarge = !v.empty();
        return false;
    }
    size_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + size_t(c - '0');
    }
    if (n > limit) {
        *tooLarge = true;
        return false;
    }
    *out = n;
    return true;
}

}  // namespace

std::string DecodeUrl(const std::string& s, bool plusAsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // An escape that is cut short or not hexadecimal stays as it is: "%4" at the end remains
        // "%4", while "%2F" gives 2 * 16 + 15 = 47, a slash.
        if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void ParseQuery(const std::string& query, std::multimap<std::string, std::string>* out) {
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string::npos) amp = query.size();
        // Fields are split before they are decoded, so "%26" and "%3D" inside a value remain data.
        // "a=b=c" gives the key a with the value "b=c"; a bare "a" gives an empty value.
        std::string field = query.substr(pos, amp - pos);
        if (!field.empty()) {
            size_t eq = field.find('=');
            std::string key = field.substr(0, eq);
            std::string value = eq == std::string::npos ? std::string() : field.substr(eq + 1);
            out->emplace(DecodeUrl(key, true), DecodeUrl(value, true));
        }
        pos = amp + 1;
    }
}

ParseResult ParseRequest(const std::string& in, const HttpLimits& limits, HttpRequest* req, size_t* consumed) {
    size_t headEnd = in.find("\r\n\r\n");
    // Without the blank line the head may still be arriving, but only until the buffer outgrows
    // maxHead; this bounds what a peer can make us hold.
    if (headEnd == std::string::npos) return in.size() > limits.maxHead ? ParseResult::HeadTooLarge : ParseResult::Incomplete;
    if (headEnd + 4 > limits.maxHead) return ParseResult::HeadTooLarge;

    *req = HttpRequest();
    size_t lineEnd = in.find("\r\n");
    const std::string line = in.substr(0, lineEnd);
    size_t sp1 = line.find(' ');
    size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos || sp1 == 0 || sp2 == sp1 + 1) return ParseResult::Bad;
    req->method = line.substr(0, sp1);
    req->target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = line.substr(sp2 + 1);
    if (version == "HTTP/1.1") req->minorVersion = 1;
    else if (version == "HTTP/1.0") req->minorVersion = 0;
    else return ParseResult::Bad;
    for (char c : req->method)
        if (c < 'A' || c > 'Z') return ParseResult::Bad;
    if (req->target.empty() || req->target[0] != '/') return ParseResult::Bad;

    size_t pos = lineEnd + 2;
    // The last header's line end is the first half of the blank-line mark, so pos stops at headEnd
    // + 2. A request without headers starts there and skips the loop.
    while (pos < headEnd + 2) {
        size_t end = in.find("\r\n", pos);
        std::string h = in.substr(pos, end - pos);
        size_t colon = h.find(':');
        if (colon == std::string::npos || colon == 0) return ParseResult::Bad;
        req->headers.emplace(lower(h.substr(0, colon)), trim(h.substr(colon + 1)));
        pos = end + 2;
    }
    // Checked before the length, since Content-Length cannot tell where a chunked body ends.
    if (req->headers.count("transfer-encoding")) return ParseResult::Unsupported;

    size_t length = 0;
    if (req->headers.count("content-length")) {
        bool tooLarge = false;
        // Repeated lengths are refused even when equal, because header() would return just one of
        // them.
        if (req->headers.count("content-length") > 1) return ParseResult::Bad;
        if (!parseLength(req->header("content-length"), limits.maxBody, &length, &tooLarge))
            return tooLarge ? ParseResult::BodyTooLarge : ParseResult::Bad;
    }
    const size_t bodyStart = headEnd + 4;
    // The subtraction cannot wrap, as the blank line was found and so in.size() is at least
    // bodyStart. With a length of 10 and 4 body bytes here, the caller must read on.
    if (in.size() - bodyStart < length) return ParseResult::Incomplete;
    req->body = in.substr(bodyStart, length);
    *consumed = bodyStart + length;

    size_t q = req->target.find('?');
    // Cut at '?' before decoding, so an encoded "%3F" stays part of the path; '+' is an ordinary
    // character here.
    req->path = DecodeUrl(req->target.substr(0, q), false);
    if (q != std::string::npos) ParseQuery(req->target.substr(q + 1), &req->params);
    // A prefix test, so a trailing "; charset=utf-8" is accepted. Form fields join the query's,
    // and a name in both keeps both values.
    if (lower(req->header("content-type")).rfind("application/x-www-form-urlencoded", 0) == 0)
        ParseQuery(req->body, &req->params);
    return ParseResult::Complete;
}

const char* StatusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return status >= 200 && status < 300 ? "OK" : "Error";
    }
}

std::string SerializeResponse(const HttpResponse& res, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + StatusText(res.status) + "\r\n";
    out += "Content-Type: " + res.contentType + "\r\n";
    // Counted in bytes of the body; on a kept-alive connection this is how the client finds the
    // answer's end.
    out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += res.body;
    return out;
}

}  // namespace sim
