// The live side's fast start: nginx asks the simulator (its on_play hook) before a viewer's play
// begins, and the watched arena's live encoder is asked for a key frame, so that the new viewer's
// picture starts with the next frame rather than at the next GOP (up to a second later with the
// 1 s GOP). The room paces the key frames (KeyFramePacer.h). Switchable: off, the hook only lets
// the play go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace sim {

class HttpFront;

class FastStart {
public:
    static constexpr const char* kHookPath = "/rtmp/on_play";
    // requestKeyFrame(arenaId): false when no fight of that arena publishes. Any thread.
    explicit FastStart(std::function<bool(int arenaId)> requestKeyFrame) : requestKeyFrame_(std::move(requestKeyFrame)) {}

    // The hook's route on the HTTP front (before it serves).
    void install(HttpFront& front);
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_.load(); }

    // One play notification (nginx's form body: app, name, call ...); true when a key frame was asked for.
    bool onPlay(const std::string& formBody);

    struct Report {
        bool on = false;
        int64_t plays = 0;      // play notifications since start
        int64_t keyFrames = 0;  // key frames asked for because of them
    };
    Report report() const;
    // "arena101" -> 101; 0 for anything else.
    static int arenaOfStream(const std::string& name);
    // The value of one field of an application/x-www-form-urlencoded body ("" when absent); at most
    // maxBytes of it, percent-escapes left as they are (stream names need none).
    static std::string formField(const std::string& body, const std::string& key, size_t maxBytes = 64);

private:
    std::function<bool(int)> requestKeyFrame_;  // set at construction, read-only afterwards
    std::atomic<bool> enabled_{true};
    std::atomic<int64_t> plays_{0}, keyFrames_{0};
};

}  // namespace sim
