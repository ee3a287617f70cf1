/*
 * Turns the arena live-server messages into frames and back, one encoder and one decoder for each
 * message. An encoder writes its fields in a fixed order through a FrameBuilder, and its decoder
 * reads them in the same order with the same text limits, so a change to one side must be made to
 * the other. The decoders read straight into the caller's object and report the reader's state at
 * the end, so after false the output may be partly filled and must not be used. Notifications
 * share one message whose leading type word selects the layout of the rest.
 */
#include "als/AlsCodec.h"

#include "net/ByteIo.h"
#include "net/Frame.h"

namespace Ostrel::als {

using net::ByteReader;
using net::FrameBuilder;

namespace {

// Types whose body is a result code and a text. Encoder and decoder both ask here, so they pick
// the same layout. Types 3 and 5 are known but match no branch in either: their payload is the
// type word alone.
bool HasResult(uint16_t t) {
    return t == 1 || t == 2 || t == 4 || t == 6 || t == 7 || t == 8;
}

}  // namespace

bool IsKnownNotifyType(uint16_t type) {
    return type >= 1 && type <= 12;
}

std::vector<uint8_t> EncodeHello(const Hello& h) {
    FrameBuilder f(kHello);
    f.w().U32(kMagic);
    f.w().U16(h.version);
    f.w().I32(h.userId);
    f.w().Str(h.nickname, kMaxName);
    f.w().Str(h.deviceId, kMaxName);
    f.w().Str(h.loginToken, kMaxToken);
    f.w().U32(h.clientVersion);
    return f.Finish();
}

// The magic is tested before anything is stored, so a payload of another protocol leaves out
// untouched.
bool DecodeHello(const uint8_t* p, size_t n, Hello* out) {
    ByteReader r(p, n);
    if (r.U32() != kMagic) return false;
    out->version = r.U16();
    out->userId = r.I32();
    out->nickname = r.Str(kMaxName);
    out->deviceId = r.Str(kMaxName);
    out->loginToken = r.Str(kMaxToken);
    out->clientVersion = r.U32();
    return r.ok();
}

std::vector<uint8_t> EncodeHelloAck(const HelloAck& a) {
    FrameBuilder f(kHelloAck);
    f.w().U16(a.version);
    f.w().I32(a.result);
    f.w().Str(a.text, kMaxShortText);
    return f.Finish();
}

bool DecodeHelloAck(const uint8_t* p, size_t n, HelloAck* out) {
    ByteReader r(p, n);
    out->version = r.U16();
    out->result = r.I32();
    out->text = r.Str(kMaxShortText);
    return r.ok();
}

std::vector<uint8_t> EncodeSwitchArena(uint32_t requestId, int32_t arenaId) {
    // The payload is two 4-byte fields, hence 8.
    FrameBuilder f(kSwitchArena, 8);
    f.w().U32(requestId);
    f.w().I32(arenaId);
    return f.Finish();
}

bool DecodeSwitchArena(const uint8_t* p, size_t n, uint32_t* requestId, int32_t* arenaId) {
    ByteReader r(p, n);
    *requestId = r.U32();
    *arenaId = r.I32();
    return r.ok();
}

std::vector<uint8_t> EncodeSwitchArenaAck(const SwitchArenaAck& a) {
    FrameBuilder f(kSwitchArenaAck);
    f.w().U32(a.requestId);
    f.w().I32(a.result.code);
    f.w().Str(a.result.text, kMaxShortText);
    return f.Finish();
}

bool DecodeSwitchArenaAck(const uint8_t* p, size_t n, SwitchArenaAck* out) {
    ByteReader r(p, n);
    out->requestId = r.U32();
    out->result.code = r.I32();
    out->result.text = r.Str(kMaxShortText);
    return r.ok();
}

std::vector<uint8_t> EncodeComment(const CommentRequest& c) {
    FrameBuilder f(kComment);
    f.w().I32(c.value);
    f.w().I32(c.type);
    f.w().Str(c.text, kMaxShortText);
    return f.Finish();
}

bool DecodeComment(const uint8_t* p, size_t n, CommentRequest* out) {
    ByteReader r(p, n);
    out->value = r.I32();
    out->type = r.I32();
    out->text = r.Str(kMaxShortText);
    return r.ok();
}

// Both refusals come before anything is built, so *frame keeps its old content when this returns
// false.
bool EncodeNotification(const Notification& m, std::vector<uint8_t>* frame) {
    if (!IsKnownNotifyType(m.type)) return false;
    if (m.type == ALS_NOTIFY_COMMENTS && m.comments.size() > kMaxComments) return false;
    FrameBuilder f(kNotify, 32 + m.result.text.size() + m.text.size());
    f.w().U16(m.type);
    if (HasResult(m.type)) {
        f.w().I32(m.result.code);
        f.w().Str(m.result.text,
                  m.type == ALS_NOTIFY_ARENA_SNAPSHOT ? kMaxJsonText : kMaxShortText);
    } else if (m.type == ALS_NOTIFY_ARENA_UPDATE || m.type == ALS_NOTIFY_BATTLE_RESULT) {
        f.w().Str(m.text, kMaxJsonText);
    } else if (m.type == ALS_NOTIFY_SUPPORT_UPDATE) {
        f.w().I32(m.support.player);
        f.w().Str(m.support.text, kMaxShortText);
        f.w().I32(m.support.count);
    } else if (m.type == ALS_NOTIFY_COMMENTS) {
        // The cast loses nothing: more than kMaxComments (256) entries were refused above.
        f.w().U16(static_cast<uint16_t>(m.comments.size()));
        for (const auto& c : m.comments) {
            f.w().I32(c.kind);
            f.w().I32(c.value);
            f.w().I32(c.colour);
            f.w().Str(c.text, kMaxShortText);
        }
    }
    *frame = f.Finish();
    return true;
}

bool DecodeNotification(const uint8_t* p, size_t n, Notification* out) {
    ByteReader r(p, n);
    out->type = r.U16();
    // Checked early because the type chooses the layout; one from a payload too short to hold it
    // must not.
    if (!r.ok()) return false;
    const uint16_t t = out->type;
    if (!IsKnownNotifyType(t)) return true;
    if (HasResult(t)) {
        out->result.code = r.I32();
        out->result.text = r.Str(t == ALS_NOTIFY_ARENA_SNAPSHOT ? kMaxJsonText : kMaxShortText);
    } else if (t == ALS_NOTIFY_ARENA_UPDATE || t == ALS_NOTIFY_BATTLE_RESULT) {
        out->text = r.Str(kMaxJsonText);
    } else if (t == ALS_NOTIFY_SUPPORT_UPDATE) {
        out->support.player = r.I32();
        out->support.text = r.Str(kMaxShortText);
        out->support.count = r.I32();
    } else if (t == ALS_NOTIFY_COMMENTS) {
        const uint16_t count = r.U16();
        // Tested before reserve, so a count of 65535 is refused without allocating for it.
        if (count > kMaxComments) return false;
        out->comments.clear();
        out->comments.reserve(count);
        // Stops at the first failed read: if 200 are announced but the data ends inside the
        // fourth, that broken entry is still appended, the loop ends and the final check returns
        // false.
        for (uint16_t i = 0; i < count && r.ok(); ++i) {
            als_comment_t c;
            c.kind = r.I32();
            c.value = r.I32();
            c.colour = r.I32();
            c.text = r.Str(kMaxShortText);
            out->comments.push_back(std::move(c));
        }
    }
    return r.ok();
}

}  // namespace Ostrel::als
