// libFuzzer target: any bytes as everything a live server sends on one session, read by the real
// client (AlsConnect over loopback: its framing, handshake and delivery). An in-process listener
// takes the connection, writes the input and ends its side of the stream.
//
// The same bytes are walked with the codec as a model of what the client must do: the start
// succeeds exactly when the first frame is an accepting HELLO_ACK; then every NOTIFY of a known
// type, and every SWITCH_ARENA_ACK with a non-zero code (as notification 2), is delivered in order
// with its values, up to the first frame the client must refuse. Nothing else is delivered.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AlsConnect.h"
#include "Delivered.h"
#include "FrameStream.h"
#include "LoopbackPeer.h"
#include "als/AlsCodec.h"

namespace {

using namespace Ostrel;
using fuzz::Check;

// One delivered notification, as the values the client handed over.
struct Delivered {
    int type = 0;
    als::Notification m;
};

bool Same(const Delivered& a, const Delivered& b) {
    if (a.type != b.type) return false;
    const als::Notification &x = a.m, &y = b.m;
    if (x.result.code != y.result.code || x.result.text != y.result.text || x.text != y.text) return false;
    if (x.support.player != y.support.player || x.support.text != y.support.text || x.support.count != y.support.count)
        return false;
    if (x.comments.size() != y.comments.size()) return false;
    for (size_t i = 0; i < x.comments.size(); ++i) {
        const als_comment_t &c = x.comments[i], &d = y.comments[i];
        if (c.kind != d.kind || c.value != d.value || c.colour != d.colour || c.text != d.text) return false;
    }
    return true;
}

class Recorder : public I_AlsNotify {
public:
    std::mutex mu;
    std::vector<Delivered> got;  // mu

    void OnPostMessage(MSG_DATA_TYPE type, const void* data) override {
        Delivered d;
        d.type = type;
        switch (type) {
            case 1: case 2: case 4: case 6: case 7: case 8:
                Check(data != nullptr);
                d.m.result = *static_cast<const als_result_t*>(data);
                break;
            case 3: case 5:
                Check(data == nullptr);
                break;
            case 9: case 10:
                Check(data != nullptr);
                d.m.text = *static_cast<const std::string*>(data);
                break;
            case 11:
                Check(data != nullptr);
                d.m.support = *static_cast<const als_support_t*>(data);
                break;
            case 12:
                Check(data != nullptr);
                d.m.comments = *static_cast<const std::vector<als_comment_t>*>(data);
                break;
            default:
                fuzz::Fail();  // only the known types are delivered
        }
        std::lock_guard<std::mutex> lock(mu);
        got.push_back(std::move(d));
    }
    void OnSendMessage(MSG_DATA_TYPE, const void*) override {}
};

// What the client must do with the bytes.
struct Expected {
    int start = AlsConnect::ALS_ERR_UNREACHABLE;
    std::vector<Delivered> notes;
    bool endsWithBye = false;  // the server said goodbye: frames after it may or may not be read
};

Expected Model(const uint8_t* data, size_t size) {
    Expected e;
    bool first = true;
    fuzz::ForEachFrame(data, size, als::kMaxPayload, [&](const fuzz::Frame& f) {
        if (first) {
            first = false;
            als::HelloAck ack;
            if (f.type != als::kHelloAck || !als::DecodeHelloAck(f.payload, f.len, &ack)) return false;
            if (ack.result != als::kHelloAccepted) {
                e.start = ack.result == als::kHelloBadVersion ? AlsConnect::ALS_ERR_VERSION : AlsConnect::ALS_ERR_REFUSED;
                return false;
            }
            e.start = AlsConnect::ALS_OK;
            return true;
        }
        switch (f.type) {
            case als::kPong: {
                uint64_t t;
                return als::DecodePing(f.payload, f.len, &t);
            }
            case als::kServerBye: {
                int32_t reason;
                if (als::DecodeInt(f.payload, f.len, &reason)) e.endsWithBye = true;
                return false;
            }
            case als::kSwitchArenaAck: {
                als::SwitchArenaAck a;
                if (!als::DecodeSwitchArenaAck(f.payload, f.len, &a)) return false;
                if (a.result.code != 0) {
                    Delivered d;
                    d.type = ALS_NOTIFY_SWITCH_FAILED;
                    d.m.result = a.result;
                    e.notes.push_back(d);
                }
                return true;
            }
            case als::kNotify: {
                als::Notification m;
                if (!als::DecodeNotification(f.payload, f.len, &m)) return false;
                if (!als::IsKnownNotifyType(m.type)) return true;
                Delivered d;
                d.type = m.type;
                const int t = m.type;
                if (t == 1 || t == 2 || t == 4 || t == 6 || t == 7 || t == 8) d.m.result = m.result;
                if (t == 9 || t == 10) d.m.text = m.text;
                if (t == 11) d.m.support = m.support;
                if (t == 12) d.m.comments = m.comments;
                e.notes.push_back(d);
                return true;
            }
            default:
                return false;
        }
    });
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
        AlsConnect conn;
        AlsConnect::Description desc;
        desc.host = "127.0.0.1";
        desc.port = g_peer->Port();
        desc.userId = 42;
        desc.nickname = "fuzz";
        const int started = conn.Start(desc, &recorder, 5000);
        Check(started == expected.start);
        if (started == AlsConnect::ALS_OK) {
            // The server has ended its side: the client reads to the end and the link goes down.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (conn.IsConnected() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            Check(!conn.IsConnected());
        }
        conn.Stop(false, 0);
    }
    Check(g_peer->WaitServed());
    std::lock_guard<std::mutex> lock(recorder.mu);
    fuzz::CheckDelivered(recorder.got, expected.notes, expected.endsWithBye, Same);
    return 0;
}
