/*
 * Answers nginx's play notifications and turns those for a valid arena stream into key-frame
 * requests. The route passes the form body to onPlay, which picks out the call and stream name,
 * derives the arena id and invokes the callback given at construction. Counters and the switch are
 * atomics.
 */
#include "FastStart.h"


#include "HttpFront.h"
#include "Log.h"

namespace sim {

namespace {
constexpr size_t kMaxBody = 4096;  // nginx's notification is a few hundred bytes
constexpr int kMaxArenaId = 1000000;
}  // namespace

std::string FastStart::formField(const std::string& body, const std::string& key, size_t maxBytes) {
    size_t at = 0;
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos) end = body.size();
        const size_t eq = body.find('=', at);
        // The '=' found may belong to a later field, so it must lie before this field's end. The
        // whole name has to match, and the first match wins.
        if (eq != std::string::npos && eq < end && body.compare(at, eq - at, key) == 0 && eq - at == key.size())
            return body.substr(eq + 1, std::min(end - eq - 1, maxBytes));
        at = end + 1;
    }
    return std::string();
}

int FastStart::arenaOfStream(const std::string& name) {
    static const std::string prefix = "arena";
    // At most seven digits are accepted, which keeps the sum below within int before the range
    // check.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    int id = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        id = id * 10 + (name[i] - '0');
    }
    return id > 0 && id <= kMaxArenaId ? id : 0;
}

bool FastStart::onPlay(const std::string& formBody) {
    // Counted before any check, so notifications that are switched off or refused are included.
    ++plays_;
    if (!enabled_ || formBody.size() > kMaxBody || formField(formBody, "call") != "play") return false;
    const int arena = arenaOfStream(formField(formBody, "name"));
    if (arena <= 0 || !requestKeyFrame_ || !requestKeyFrame_(arena)) return false;
    ++keyFrames_;
    return true;
}

FastStart::Report FastStart::report() const {
    Report r;
    r.on = enabled_;
    r.plays = plays_;
    r.keyFrames = keyFrames_;
    return r;
}

// The handler keeps this pointer, so the object must outlive the front's use of the route.
void FastStart::install(HttpFront& front) {
    // Any 2xx lets nginx go on with the play; the answer comes at once, the key frame follows with
    // the arena's next frame, after the viewer has joined the stream.
    front.Post(kHookPath, [this](const HttpRequest& req, HttpResponse& res) {
        if (onPlay(req.body)) logLine("fast start: a key frame for the new viewer of %s",
                                      formField(req.body, "name").c_str());
        res.status = 200;
        res.set_content("ok", "text/plain");
    });
}

}  // namespace sim
