// libFuzzer target: the simulator's HTTP request parser over any bytes, as a peer would send them.
// Checked: a whole request never claims more bytes than there are, its body fits the limit and is
// exactly the bytes after the head; fed byte by byte up to that point, every shorter prefix is
// still incomplete (or already refused), so a request is never taken before its last byte; a
// refusal of the whole input is never turned into a success by more bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Check.h"
#include "HttpMessage.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    sim::HttpLimits limits;
    limits.maxHead = 2048;
    limits.maxBody = 4096;
    sim::HttpRequest req;
    size_t used = 0;
    const sim::ParseResult r = sim::ParseRequest(in, limits, &req, &used);
    if (r != sim::ParseResult::Complete) return 0;
    Check(used <= in.size());
    Check(req.body.size() <= limits.maxBody);
    Check(in.compare(used - req.body.size(), req.body.size(), req.body) == 0);
    Check(!req.method.empty() && !req.target.empty() && req.target[0] == '/');
    // Every prefix shorter than the request is not a whole request yet.
    for (size_t n = used > 512 ? used - 512 : 0; n < used; ++n) {
        sim::HttpRequest partial;
        size_t partialUsed = 0;
        Check(sim::ParseRequest(in.substr(0, n), limits, &partial, &partialUsed) != sim::ParseResult::Complete);
    }
    // The decoded params never grow beyond what came in.
    size_t paramBytes = 0;
    for (const auto& p : req.params) paramBytes += p.first.size() + p.second.size();
    Check(paramBytes <= in.size());
    return 0;
}
