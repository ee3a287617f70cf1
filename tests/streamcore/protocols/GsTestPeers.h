// Test doubles for the game stream: a server handler that records, a decoder that records the
// access units it is fed (and passes a small frame to its sink), sinks and a notify that check
// they are not called once detached or stopped.
#pragma once

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GsConnect.h"
#include "TestUtil.h"
#include "server/GsServer.h"

namespace prototest {

using namespace Ostrel;
using namespace Ostrel::server;

// Stands in for the game side of a GsServer. The vectors change only inside w.Update, so a test
// blocked in w.WaitFor can wait on them, and code that reads them directly takes w.mutex() first.
// The key frame fields are atomics outside w, so tests poll them instead.
class GsHandler : public I_GsServerHandler {
public:
    int32_t OnAuthorize(const GsFighterInfo& who) override {
        w.Update([&] { fighters.push_back(who); });
        // && binds tighter than ?:, so 0 (accepted) needs both the token and the battle to match:
        // "good-token" with battle 901 gives 7. The fighter is recorded either way.
        return who.loginToken == "good-token" && who.battleId == 900 ? 0 : 7;
    }
    void OnSessionReady(GsSessionId s) override {
        w.Update([&] { ready.push_back(s); });
    }
    void OnInput(GsSessionId, const GsInputEvent& e) override {
        // The session id is dropped, so inputs of all sessions share one list; a test that serves
        // several clients compares its size before and after a key event.
        w.Update([&] { inputs.push_back(e); });
    }
    void OnBitrate(GsSessionId, int32_t kbps) override {
        w.Update([&] { bitrates.push_back(kbps); });
    }
    void OnKeyFrameRequest(GsSessionId) override {
        keyRequests.fetch_add(1);
        // Set after the count, so whoever sees wantKey true also sees the raised count. Nothing
        // here clears it: a test that answers with a key frame resets it itself.
        wantKey = true;
    }
    void OnAvc(GsSessionId, bool a, bool v, bool c) override {
        w.Update([&] { avc.push_back({a, v, c}); });
    }
    void OnSessionClosed(GsSessionId s) override {
        w.Update([&] { closed.push_back(s); });
    }

    Waiter w;
    std::vector<GsFighterInfo> fighters;  // w.mutex()
    std::vector<GsSessionId> ready;       // w.mutex()
    std::vector<GsInputEvent> inputs;     // w.mutex()
    std::vector<int32_t> bitrates;        // w.mutex()
    std::vector<std::vector<bool>> avc;   // w.mutex()
    std::vector<GsSessionId> closed;      // w.mutex()
    std::atomic<int> keyRequests{0};
    std::atomic<bool> wantKey{false};
};

// A video unit the tests send: frame number, key flag, then a pattern of the number.
inline std::vector<uint8_t> TestUnit(uint32_t n, bool key, size_t size) {
    // size must be at least 5, because the header bytes are written without a check.
    std::vector<uint8_t> u(size);
    // Big-endian, as RecordingVideoDecoder reads it back: n = 258 gives 0, 0, 1, 2.
    u[0] = uint8_t(n >> 24);
    u[1] = uint8_t(n >> 16);
    u[2] = uint8_t(n >> 8);
    u[3] = uint8_t(n);
    u[4] = key ? 1 : 0;
    // Wraps at 256: for n = 9 the byte at i = 5 is 279 + 5 = 284, stored as 28. Neighbouring
    // numbers differ by 31 in every byte, so a unit mixed from two frames shows.
    for (size_t i = 5; i < size; ++i) u[i] = uint8_t(n * 31 + i);
    return u;
}

// For a unit shorter than 5 bytes n, key and intact stay zero or false; only latencyUs is filled.
struct SeenUnit {
    uint32_t n;
    bool key;
    bool intact;
    uint64_t latencyUs;
};

// Accepts any config and treats each unit as a TestUnit: it reads the number and key flag back,
// rebuilds the bytes they imply and compares.
class RecordingVideoDecoder : public I_VideoDecoder {
public:
    bool IsValid() const override { return true; }
    bool SetConfig(const uint8_t*, size_t) override { return true; }
    bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_VideoRender* sink) override {
        // A non-fatal check: the late unit is still recorded below.
        EXPECT_FALSE(forbidden.load()) << "video decoder called after detach or Stop";
        SeenUnit s{};
        if (len >= 5) {
            s.n = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) |
                  data[3];
            s.key = data[4] == 1;
            // Rebuilt at the received length, so intact speaks of the content, not of the length.
            // A flag byte other than 0 or 1 reads as no key and then fails the comparison.
            const auto expect = TestUnit(s.n, s.key, len);
            s.intact = std::memcmp(expect.data(), data, len) == 0;
        }
        // Meaningful only if ptsUs was taken from CaptureClockUs; the subtraction is unsigned, so
        // a later ptsUs wraps to a huge value.
        s.latencyUs = GsServer::CaptureClockUs() - uint64_t(ptsUs);
        if (sink) {
            // 2 x 2 pixels of 4 bytes, the 16 bytes RecordingSinks expects. The buffer lives on
            // the stack, so the picture is valid only during RenderVideo.
            uint8_t px[16] = {};
            Video_DATA_OUT out{};
            out.format = OUT_VIDEO_RGBA8888;
            out.width = 2;
            out.height = 2;
            out.stride = 8;
            out.data = px;
            out.length = sizeof px;
            out.ptsUs = ptsUs;
            sink->RenderVideo(&out);
        }
        // Recorded after the sink call, so a test woken by this unit finds its picture already
        // delivered.
        w.Update([&] { units.push_back(s); });
        return true;
    }
    void Flush() override {}

    size_t Count() {
        // Locks by itself, so don't call it with w.mutex() held: std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(w.mutex());
        return units.size();
    }

    Waiter w;
    std::vector<SeenUnit> units;  // w.mutex()
    std::atomic<bool> forbidden{false};
};

class RecordingAudioDecoder : public I_AudioDecoder {
public:
    bool IsValid() const override { return true; }
    bool SetConfig(const uint8_t*, size_t) override { return true; }
    bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_AudioPlayer* sink) override {
        EXPECT_FALSE(forbidden.load()) << "audio decoder called after detach or Stop";
        if (sink) {
            // Two frames of two 16-bit channels: 8 bytes, the length RecordingSinks checks.
            int16_t pcm[4] = {};
            Audio_DATA_OUT out{};
            out.channels = 2;
            out.sampleRate = 44100;
            out.bitsPerSample = 16;
            out.format = OUT_AUDIO_PCM_S16;
            out.data = reinterpret_cast<const uint8_t*>(pcm);
            out.ptsUs = ptsUs;
            out.frames = 2;
            out.length = sizeof pcm;
            sink->PlayAudio(&out);
        }
        w.Update([&] { units.emplace_back(data, data + len); });
        return true;
    }
    void Flush() override {}

    Waiter w;
    std::vector<std::vector<uint8_t>> units;  // w.mutex()
    std::atomic<bool> forbidden{false};
};

// One object can serve as both sinks; separate flags let a test forbid video while audio goes on.
// The length checks fit only the recording decoders above.
class RecordingSinks : public I_VideoRender, public I_AudioPlayer {
public:
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Video_DATA_OUT* out) override {
        EXPECT_FALSE(videoForbidden.load()) << "video sink called after detach or Stop";
        EXPECT_EQ(out->length, 16u);
        frames.fetch_add(1);
    }
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Audio_DATA_OUT* out) override {
        EXPECT_FALSE(audioForbidden.load()) << "audio sink called after detach or Stop";
        EXPECT_EQ(out->length, 8u);
        chunks.fetch_add(1);
    }
    std::atomic<int> frames{0}, chunks{0};
    std::atomic<bool> videoForbidden{false}, audioForbidden{false};
};

// Only the field that belongs to type is filled; the others keep their defaults.
struct GsGot {
    int type;
    int32_t reason = 0;
    gs_countdown_t countdown{};
    gs_statistics_t stats{};
};

class RecordingGsNotify : public I_GsNotify {
public:
    void OnPostMessage(MSG_DATA_TYPE type, const void* data) override {
        EXPECT_FALSE(forbidden.load()) << "notification after Stop returned";
        GsGot g{type};
        // data is read only for these types and must point to the matching struct or integer. It
        // is copied, so no entry refers to it after the callback.
        if (type == GsConnect::GS_MSG_REJECTED || type == GsConnect::GS_MSG_ENDED)
            g.reason = *static_cast<const int32_t*>(data);
        else if (type == GsConnect::GS_MSG_COUNTDOWN)
            g.countdown = *static_cast<const gs_countdown_t*>(data);
        else if (type == GsConnect::GS_MSG_STATISTICS)
            g.stats = *static_cast<const gs_statistics_t*>(data);
        w.Update([&] { got.push_back(g); });
    }
    void OnSendMessage(MSG_DATA_TYPE, const void*) override {}

    // Waits for the first notification of a type; copies it to *out.
    bool WaitType(int type, GsGot* out = nullptr, int ms = 5000) {
        return w.WaitFor(
            [&] {
                // Scans from the oldest entry and removes nothing, so a second call for the same
                // type returns the same notification. With ms = 0 it serves as a check for one
                // that has already come.
                for (const auto& g : got)
                    if (g.type == type) {
                        // Written only on a match; after a time-out *out is unchanged.
                        if (out) *out = g;
                        return true;
                    }
                return false;
            },
            ms);
    }
    std::vector<GsGot> OfType(int type) {
        // Doesn't wait: returns copies in order of arrival, or an empty vector.
        std::lock_guard<std::mutex> lock(w.mutex());
        std::vector<GsGot> r;
        for (const auto& g : got)
            if (g.type == type) r.push_back(g);
        return r;
    }

    Waiter w;
    std::vector<GsGot> got;  // w.mutex()
    // Set by a test once Stop has returned; from then on any posted message fails it.
    std::atomic<bool> forbidden{false};
};

}  // namespace prototest
