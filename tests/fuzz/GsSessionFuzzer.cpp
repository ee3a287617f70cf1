// libFuzzer target: any bytes as everything a game server sends on one TCP-mode session, read by
// the real client (GsConnect over loopback: framing, handshake, media hand-over, notifications).
// An in-process listener takes the connection, writes the input and ends its side of the stream.
//
// The same bytes are walked with the codec as a model: the start succeeds exactly when the first
// frame is an accepting HELLO_ACK; then REJECTED, ENDED and COUNTDOWN are delivered in order with
// their values, up to the first frame the client must refuse; the session then ends with "link
// lost" (end of stream) or "protocol error" (a refused frame) unless the server had ended it. The
// statistics are switched off; no decoder is attached, so media is counted and dropped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Delivered.h"
#include "FrameStream.h"
#include "GsConnect.h"
#include "LoopbackPeer.h"
#include "gs/GsCodec.h"

namespace {

using namespace Ostrel;
using fuzz::Check;

struct Note {
    int type = 0;
    int32_t v[3] = {0, 0, 0};
    bool operator==(const Note& o) const { return type == o.type && v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
};

class Recorder : public I_GsNotify {
public:
    std::mutex mu;
    std::vector<Note> got;  // mu

    void OnPostMessage(MSG_DATA_TYPE type, const void* data) override {
        Note n;
        n.type = type;
        Check(data != nullptr);
        if (type == GsConnect::GS_MSG_REJECTED || type == GsConnect::GS_MSG_ENDED) {
            n.v[0] = *static_cast<const int32_t*>(data);
        } else if (type == GsConnect::GS_MSG_COUNTDOWN) {
            const auto* c = static_cast<const gs_countdown_t*>(data);
            static_assert(sizeof(gs_countdown_t) == 3 * sizeof(int32_t), "three ints");
            std::memcpy(n.v, c, sizeof n.v);
        } else {
            fuzz::Fail();  // statistics are off; nothing else exists
        }
        std::lock_guard<std::mutex> lock(mu);
        got.push_back(n);
    }
    void OnSendMessage(MSG_DATA_TYPE, const void*) override {}
};

struct Expected {
    bool start = false;
    std::vector<Note> notes;
    bool endsWithBye = false;  // the server said goodbye: what follows it may or may not be read
};

Expected Model(const uint8_t* data, size_t size) {
    Expected e;
    bool first = true, endedByServer = false, refused = false;
    fuzz::ForEachFrame(data, size, gs::kMaxPayload, [&](const fuzz::Frame& f) {
        if (first) {
            first = false;
            gs::HelloAck ack;
            e.start = f.type == gs::kHelloAck && gs::DecodeHelloAck(f.payload, f.len, &ack) && ack.result == gs::kAccepted;
            return e.start;
        }
        int32_t v[3];
        bool ok = false;
        switch (f.type) {
            case gs::kPong: {
                uint64_t t;
                ok = gs::DecodeU64(f.payload, f.len, &t);
                break;
            }
            case gs::kRejected:
            case gs::kEnded:
                ok = gs::DecodeInts(f.payload, f.len, v, 1);
                if (ok) {
                    endedByServer = true;
                    Note n;
                    n.type = f.type == gs::kRejected ? GsConnect::GS_MSG_REJECTED : GsConnect::GS_MSG_ENDED;
                    n.v[0] = v[0];
                    e.notes.push_back(n);
                }
                break;
            case gs::kCountdown:
                ok = gs::DecodeInts(f.payload, f.len, v, 3);
                if (ok) {
                    Note n;
                    n.type = GsConnect::GS_MSG_COUNTDOWN;
                    std::memcpy(n.v, v, sizeof v);
                    e.notes.push_back(n);
                }
                break;
            case gs::kVideo:
            case gs::kAudio: {
                gs::MediaUnit u;
                ok = gs::DecodeMedia(f.payload, f.len, &u);
                break;
            }
            case gs::kServerBye:
                e.endsWithBye = true;
                return false;
            default:  // UDP_READY in TCP mode and every other type
                break;
        }
        refused = !ok;
        return ok;
    });
    if (!e.start || e.endsWithBye || endedByServer) return e;
    // Where the frames stopped: an oversized length closes as malformed too; a cut-off frame is
    // only the end of the stream.
    bool oversized = false;
    for (size_t pos = 0; !refused && size - pos >= net::kFrameHeaderSize;) {
        const uint32_t len = net::GetU32(data + pos);
        if (len > gs::kMaxPayload) {
            oversized = true;
            break;
        }
        if (size - pos - net::kFrameHeaderSize < len) break;
        pos += net::kFrameHeaderSize + len;
    }
    Note end;
    end.type = GsConnect::GS_MSG_ENDED;
    end.v[0] = refused || oversized ? GsConnect::GS_END_PROTOCOL_ERROR : GsConnect::GS_END_LINK_LOST;
    e.notes.push_back(end);
    return e;
}

fuzz::LoopbackPeer* g_peer = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_peer = fuzz::LoopbackPeer::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_peer->Arm(data, size);
    const Expected expected = Model(data, size);
    Recorder recorder;
    {
        GsConnect conn;
        conn.SetStatisticInterval(0);
        GsConnect::Description desc;
        desc.host = "127.0.0.1";
        desc.port = g_peer->Port();
        desc.width = 1280;
        desc.height = 720;
        desc.bitrate = 3000;
        desc.userId = 42;
        const int started = conn.Start(desc, &recorder, 5000);
        Check((started != 0) == expected.start);
        if (started) {
            // The server has ended its side: the client reads to the end and the session ends.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    std::lock_guard<std::mutex> lock(recorder.mu);
                    if (recorder.got.size() >= expected.notes.size() && !conn.IsRunning()) break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        conn.Stop(false, 0);
    }
    Check(g_peer->WaitServed());
    std::lock_guard<std::mutex> lock(recorder.mu);
    fuzz::CheckDelivered(recorder.got, expected.notes, expected.endsWithBye,
                         [](const Note& a, const Note& b) { return a == b; });
    return 0;
}
