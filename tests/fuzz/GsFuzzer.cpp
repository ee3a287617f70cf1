// libFuzzer target: any bytes as what one end of a game-stream TCP session reads from its socket.
// The stream is cut into frames as the connection does and each frame goes to the decoder its
// end uses for that type. A frame that decodes must encode back to the same leading bytes (or, for
// fields read loosely such as flags, decode again to the same values); media must point inside
// the payload; nothing may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FrameStream.h"
#include "gs/GsCodec.h"

namespace {

using namespace Ostrel;
using fuzz::Check;
using fuzz::CheckReencoded;
using fuzz::Frame;

bool SamePad(const gs::Pad& a, const gs::Pad& b) {
    return a.seq == b.seq && a.index == b.index && std::memcmp(&a.pad, &b.pad, sizeof a.pad) == 0;
}

// Types whose payload is a row of 32-bit ints, with how many the receiver reads.
int IntCount(uint16_t type) {
    switch (type) {
        case gs::kRejected:
        case gs::kEnded:
        case gs::kSetBitrate:
        case gs::kKeyframeRequest:
            return 1;
        case gs::kKey:
        case gs::kMouseMove:
            return 2;
        case gs::kCountdown:
            return 3;
        case gs::kMouseClick:
            return 4;
        default:
            return 0;
    }
}

bool OnFrame(const Frame& f) {
    if (const int count = IntCount(f.type)) {
        int32_t v[4];
        if (!gs::DecodeInts(f.payload, f.len, v, size_t(count))) return false;
        std::vector<uint8_t> frame;
        switch (count) {
            case 1: frame = gs::EncodeInts(f.type, {v[0]}); break;
            case 2: frame = gs::EncodeInts(f.type, {v[0], v[1]}); break;
            case 3: frame = gs::EncodeInts(f.type, {v[0], v[1], v[2]}); break;
            default: frame = gs::EncodeInts(f.type, {v[0], v[1], v[2], v[3]}); break;
        }
        CheckReencoded(frame, f);
        return true;
    }
    switch (f.type) {
        case gs::kHello: {
            gs::Hello h;
            if (!gs::DecodeHello(f.payload, f.len, &h)) return false;
            Check(h.deviceId.size() <= gs::kMaxName && h.loginToken.size() <= gs::kMaxToken &&
                  h.nickname.size() <= gs::kMaxName && h.gameArgs.size() <= gs::kMaxArgs &&
                  h.clientTag.size() <= gs::kMaxName);
            CheckReencoded(gs::EncodeHello(h), f);
            return true;
        }
        case gs::kHelloAck: {
            gs::HelloAck a;
            if (!gs::DecodeHelloAck(f.payload, f.len, &a)) return false;
            CheckReencoded(gs::EncodeHelloAck(a), f);
            return true;
        }
        case gs::kPing:
        case gs::kPong: {
            uint64_t clock;
            if (!gs::DecodeU64(f.payload, f.len, &clock)) return false;
            CheckReencoded(gs::EncodeU64(f.type, clock), f);
            return true;
        }
        case gs::kSetAvc: {
            bool audio, video, cursor;
            if (!gs::DecodeAvc(f.payload, f.len, &audio, &video, &cursor)) return false;
            const std::vector<uint8_t> frame = gs::EncodeAvc(audio, video, cursor);
            bool a2, v2, c2;
            Check(gs::DecodeAvc(fuzz::PayloadOf(frame), fuzz::PayloadLen(frame), &a2, &v2, &c2));
            Check(a2 == audio && v2 == video && c2 == cursor);
            return true;
        }
        case gs::kText: {
            std::string text;
            if (!gs::DecodeText(f.payload, f.len, &text)) return false;
            Check(text.size() <= gs::kMaxText);
            CheckReencoded(gs::EncodeText(text), f);
            return true;
        }
        case gs::kPad: {
            gs::Pad pad;
            if (!gs::DecodePadBody(f.payload, f.len, &pad)) return false;
            const std::vector<uint8_t> frame = gs::EncodePadFrame(pad);
            gs::Pad again;
            Check(gs::DecodePadBody(fuzz::PayloadOf(frame), fuzz::PayloadLen(frame), &again));
            Check(SamePad(pad, again));
            return true;
        }
        case gs::kVideo:
        case gs::kAudio: {
            gs::MediaUnit u;
            if (!gs::DecodeMedia(f.payload, f.len, &u)) return false;
            Check(u.data >= f.payload && u.data + u.len == f.payload + f.len);
            Check(u.len <= gs::kMaxMediaUnit);
            const std::vector<uint8_t> frame = gs::EncodeMedia(f.type, u);
            gs::MediaUnit again;
            Check(gs::DecodeMedia(fuzz::PayloadOf(frame), fuzz::PayloadLen(frame), &again));
            Check(again.frameId == u.frameId && again.key == u.key && again.captureUs == u.captureUs &&
                  again.len == u.len && (u.len == 0 || std::memcmp(again.data, u.data, u.len) == 0));
            return true;
        }
        case gs::kBye:
        case gs::kServerBye:
        case gs::kUdpReady:
            CheckReencoded(gs::EncodeEmpty(f.type), f);
            return true;
        default:
            return false;  // unknown type: the session closes
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ForEachFrame(data, size, gs::kMaxPayload, OnFrame);
    return 0;
}
