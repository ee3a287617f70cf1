// libFuzzer target: the update check's reply handler. First byte: bit 0 the transfer completed,
// bit 1 HTTP 200 rather than 500; the rest is the body. Records kept from an earlier accepted
// reply must stay readable; every text is terminated; the update decision follows the numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Check.h"
#include "Updater.h"
#include "network/HttpClient.h"

namespace {

using fuzz::Check;

template <size_t N>
void CheckText(const char (&text)[N]) {
    Check(std::memchr(text, '\0', N) != nullptr);
}

void CheckVersion(const version_t& v) {
    CheckText(v.name);
    CheckText(v.description);
    CheckText(v.url);
    Check(v.reserved1 == 0 && v.reserved2 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CUpdater* updater = new CUpdater();  // replies build on what earlier ones stored
    engine::HttpRequest* request = new engine::HttpRequest();
    request->setTag("client_ver");
    engine::HttpResponse* response = new engine::HttpResponse(request);
    request->release();
    response->setSucceed(data[0] & 1);
    response->setResponseCode(data[0] & 2 ? 200 : 500);
    response->responseData().assign(data + 1, data + size);
    updater->onHttpRequestCompleted(response);
    response->release();

    version_t cur, latest;
    const bool haveCur = updater->GetCurVersionInfo(&cur);
    const bool haveLatest = updater->GetLatestVersionInfo(&latest);
    if (haveCur) CheckVersion(cur);
    if (haveLatest) CheckVersion(latest);
    Check(updater->NeedsUpdate() == (haveCur && haveLatest && cur.version < latest.version));
    return 0;
}
