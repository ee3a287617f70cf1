// libFuzzer target: any bytes as what one end of a live-server session reads from its socket. The
// stream is cut into frames as the connection does; each frame goes to the decoder its end uses
// for that type (server→client types as the client reads them, client→server types as the server
// does). A frame that decodes must encode back to the same leading bytes and decode again to the
// same values; nothing may crash, read out of bounds or exceed a field's limit.
#include <cstddef>
#include <cstdint>

#include "FrameStream.h"
#include "als/AlsCodec.h"

namespace {

using namespace Ostrel;
using fuzz::Check;
using fuzz::CheckReencoded;
using fuzz::Frame;

bool SameResult(const als_result_t& a, const als_result_t& b) { return a.code == b.code && a.text == b.text; }

bool CheckNotification(const Frame& f) {
    als::Notification m;
    if (!als::DecodeNotification(f.payload, f.len, &m)) return false;
    if (!als::IsKnownNotifyType(m.type)) {
        // Skipped by the client; it still cannot be sent by our encoder.
        std::vector<uint8_t> frame;
        Check(!als::EncodeNotification(m, &frame));
        return true;
    }
    Check(m.comments.size() <= als::kMaxComments);
    Check(m.result.text.size() <= als::kMaxJsonText && m.text.size() <= als::kMaxJsonText);
    Check(m.support.text.size() <= als::kMaxShortText);
    for (const als_comment_t& c : m.comments) Check(c.text.size() <= als::kMaxShortText);

    std::vector<uint8_t> frame;
    Check(als::EncodeNotification(m, &frame));
    CheckReencoded(frame, f);
    als::Notification again;
    Check(als::DecodeNotification(fuzz::PayloadOf(frame), fuzz::PayloadLen(frame), &again));
    Check(again.type == m.type && SameResult(again.result, m.result) && again.text == m.text);
    Check(again.support.player == m.support.player && again.support.text == m.support.text &&
          again.support.count == m.support.count);
    Check(again.comments.size() == m.comments.size());
    for (size_t i = 0; i < m.comments.size(); ++i) {
        const als_comment_t &a = m.comments[i], &b = again.comments[i];
        Check(a.kind == b.kind && a.value == b.value && a.colour == b.colour && a.text == b.text);
    }
    return true;
}

bool OnFrame(const Frame& f) {
    switch (f.type) {
        case als::kHello: {
            als::Hello h;
            if (!als::DecodeHello(f.payload, f.len, &h)) return false;
            Check(h.nickname.size() <= als::kMaxName && h.deviceId.size() <= als::kMaxName &&
                  h.loginToken.size() <= als::kMaxToken);
            CheckReencoded(als::EncodeHello(h), f);
            return true;
        }
        case als::kHelloAck: {
            als::HelloAck a;
            if (!als::DecodeHelloAck(f.payload, f.len, &a)) return false;
            Check(a.text.size() <= als::kMaxShortText);
            CheckReencoded(als::EncodeHelloAck(a), f);
            return true;
        }
        case als::kPing:
        case als::kPong: {
            uint64_t clock;
            if (!als::DecodePing(f.payload, f.len, &clock)) return false;
            CheckReencoded(als::EncodePing(f.type, clock), f);
            return true;
        }
        case als::kSupport:
        case als::kServerBye: {
            int32_t v;
            if (!als::DecodeInt(f.payload, f.len, &v)) return false;
            CheckReencoded(als::EncodeInt(f.type, v), f);
            return true;
        }
        case als::kSwitchArena: {
            uint32_t request;
            int32_t arena;
            if (!als::DecodeSwitchArena(f.payload, f.len, &request, &arena)) return false;
            CheckReencoded(als::EncodeSwitchArena(request, arena), f);
            return true;
        }
        case als::kSwitchArenaAck: {
            als::SwitchArenaAck a;
            if (!als::DecodeSwitchArenaAck(f.payload, f.len, &a)) return false;
            Check(a.result.text.size() <= als::kMaxShortText);
            CheckReencoded(als::EncodeSwitchArenaAck(a), f);
            return true;
        }
        case als::kComment: {
            als::CommentRequest c;
            if (!als::DecodeComment(f.payload, f.len, &c)) return false;
            Check(c.text.size() <= als::kMaxShortText);
            CheckReencoded(als::EncodeComment(c), f);
            return true;
        }
        case als::kBye:
        case als::kJoinQueue:
        case als::kLeaveQueue:
        case als::kQuitArena:
            CheckReencoded(als::EncodeEmpty(f.type), f);
            return true;
        case als::kNotify:
            return CheckNotification(f);
        default:
            return false;  // unknown type: the session closes
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ForEachFrame(data, size, als::kMaxPayload, OnFrame);
    return 0;
}
