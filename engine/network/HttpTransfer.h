// One blocking HTTP transfer with libcurl's easy interface. Private to the HTTP client: it runs on
// the client's worker and immediate threads and works only on the copies below.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace engine {
namespace http {

struct TransferOptions {
    bool post = false;
    std::string url;
    std::vector<char> body;
    std::vector<std::string> headers;
    int connectTimeout = 0;  // seconds; <= 0: curl's default
    int readTimeout = 0;     // seconds without a received byte; <= 0: none
    int deadline = 0;        // seconds for the whole transfer; <= 0: none
    size_t maxResponseSize = 0;
};

struct TransferResult {
    bool succeed = false;
    long responseCode = -1;
    std::vector<char> data;  // empty when the transfer failed
    std::string error;
};

// Call once before any thread starts a transfer.
void globalInit();
// Blocks until the transfer ends; `cancel` becoming true aborts it within about a second.
TransferResult perform(const TransferOptions& options, const std::atomic<bool>& cancel);

}  // namespace http
}  // namespace engine
