/*
 * Runs one HTTP transfer to its end on the calling thread. perform sets up a fresh curl handle
 * from the options, and curl then calls back into onWrite for body bytes and onProgress for
 * cancellation while curl_easy_perform blocks. The two callbacks reach perform's state only
 * through the pointers registered on the handle: a Sink on its stack and the caller's cancel flag.
 * globalInit has to come before the first transfer.
 */
#include "network/HttpTransfer.h"

#include <curl/curl.h>

#include <mutex>

namespace engine {
namespace http {

namespace {

struct Sink {
    std::vector<char>* data;
    size_t limit;
    bool overflow = false;
};

// The stored size never exceeds limit, so the subtraction cannot wrap. With a limit of 100 and 90
// bytes held, a chunk of 20 exceeds the remaining 10 and is refused whole.
size_t onWrite(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    size_t n = size * nmemb;
    if (n > sink->limit - sink->data->size()) {
        sink->overflow = true;
        return 0;  // makes curl fail with CURLE_WRITE_ERROR
    }
    sink->data->insert(sink->data->end(), ptr, ptr + n);
    return n;
}

// A non-zero return makes curl abort the transfer.
int onProgress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(clientp)->load() ? 1 : 0;
}

}  // namespace

// A client created again after destroyInstance calls this again; the flag turns that into a no-op.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TransferResult perform(const TransferOptions& options, const std::atomic<bool>& cancel) {
    TransferResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "cannot create a transfer";
        return result;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    Sink sink{&result.data, options.maxResponseSize};
    curl_slist* headers = nullptr;
    for (const auto& h : options.headers) {
        curl_slist* next = curl_slist_append(headers, h.c_str());
        if (next) headers = next;
    }

    curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // several threads; no SIGALRM for time-outs
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // URLs can come from a server's reply: never let one reach file:// or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    if (options.connectTimeout > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout));
    if (options.readTimeout > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.readTimeout));
    }
    if (options.deadline > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options.deadline));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // curl calls onProgress only while this is 0; otherwise cancel would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
    if (options.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The explicit size lets a body with NUL bytes go out whole. curl does not copy the body,
        // so options must outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body.empty() ? "" : options.body.data());
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    // curl gives 0 when no response arrived, which becomes -1. A failed transfer can still carry a
    // real status, such as 200 with an oversized body.
    result.responseCode = code > 0 ? code : -1;
    if (rc == CURLE_OK) {
        result.succeed = true;
    } else {
        result.data.clear();
        // Checked first because curl itself would report only a write error.
        if (sink.overflow)
            result.error = "response body over " + std::to_string(options.maxResponseSize) + " bytes";
        else
            result.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    }
    // curl keeps just a pointer to the list, so it is freed after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace http
}  // namespace engine
