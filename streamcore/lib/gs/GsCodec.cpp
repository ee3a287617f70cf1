/*
 * Translates the structs of the game-stream protocol to bytes and back, for framed TCP messages
 * and for UDP datagrams. Encoders and decoders are pairs that must keep the same field order and
 * widths, since nothing in the bytes names a field. Decoders read through a ByteReader and check
 * its ok state after the reads, so on false the output struct may be partly filled and must not be
 * used. The UDP side puts a common 12-byte header in front, and FragmentFrame cuts media frames
 * into pieces that ParseFragment accepts.
 */
#include "gs/GsCodec.h"

#include "net/ByteIo.h"
#include "net/Frame.h"

namespace Ostrel::gs {

using net::ByteReader;
using net::ByteWriter;
using net::FrameBuilder;

namespace {

// Takes 16 bytes: 4 for the buttons, 2 for the triggers, 8 for the sticks and 2 of zero padding.
// The TCP message and the datagram both use it, so a change here alters both.
void WritePad(ByteWriter& w, const GsConnect::XINPUT_GAMEPAD& p) {
    w.U32(p.wButtons);
    w.U8(p.bLeftTrigger);
    w.U8(p.bRightTrigger);
    w.I16(p.sThumbLX);
    w.I16(p.sThumbLY);
    w.I16(p.sThumbRX);
    w.I16(p.sThumbRY);
    w.U16(0);
}

// Does not report short input itself; the caller has to check r.ok() afterwards.
void ReadPad(ByteReader& r, GsConnect::XINPUT_GAMEPAD* p) {
    p->wButtons = r.U32();
    p->bLeftTrigger = r.U8();
    p->bRightTrigger = r.U8();
    p->sThumbLX = r.I16();
    p->sThumbLY = r.I16();
    p->sThumbRX = r.I16();
    p->sThumbRY = r.I16();
    // Skips the padding, so that a short body is noticed by the reader.
    r.U16();
    p->reserved[0] = p->reserved[1] = 0;
}

// Writes 2 + 1 + 1 + 8 = 12 bytes, which must stay equal to kUdpHeader because the parsers skip
// that many.
void WriteUdpHeader(ByteWriter& w, uint8_t kind, uint64_t token) {
    w.U16(kUdpMagic);
    w.U8(kUdpVersion);
    w.U8(kind);
    w.U64(token);
}

}  // namespace

std::vector<uint8_t> EncodeHello(const Hello& h) {
    FrameBuilder f(kHello, 256);
    auto& w = f.w();
    w.U32(kMagic);
    w.U16(h.version);
    w.U8(h.udp ? 1 : 0);
    w.I32(h.battleId);
    w.I32(h.userId);
    w.I32(h.gameId);
    w.Str(h.deviceId, kMaxName);
    w.Str(h.loginToken, kMaxToken);
    w.Str(h.nickname, kMaxName);
    w.U16(h.width);
    w.U16(h.height);
    w.I32(h.bitrate);
    w.U16(h.fps);
    w.I32(h.clientType);
    w.U16(h.apiMajor);
    w.U16(h.apiMinor);
    w.Str(h.gameArgs, kMaxArgs);
    w.Str(h.clientTag, kMaxName);
    return f.Finish();
}

// Bytes after clientTag are not looked at, so a longer hello from a newer peer still decodes. The
// version is stored but not judged here.
bool DecodeHello(const uint8_t* p, size_t n, Hello* out) {
    ByteReader r(p, n);
    if (r.U32() != kMagic) return false;
    out->version = r.U16();
    const uint8_t transport = r.U8();
    // The byte must be exactly 0 for TCP or 1 for UDP; other values are refused, not taken as
    // true.
    if (transport > 1) return false;
    out->udp = transport == 1;
    out->battleId = r.I32();
    out->userId = r.I32();
    out->gameId = r.I32();
    out->deviceId = r.Str(kMaxName);
    out->loginToken = r.Str(kMaxToken);
    out->nickname = r.Str(kMaxName);
    out->width = r.U16();
    out->height = r.U16();
    out->bitrate = r.I32();
    out->fps = r.U16();
    out->clientType = r.I32();
    out->apiMajor = r.U16();
    out->apiMinor = r.U16();
    out->gameArgs = r.Str(kMaxArgs);
    out->clientTag = r.Str(kMaxName);
    return r.ok();
}

std::vector<uint8_t> EncodeHelloAck(const HelloAck& a) {
    // The payload is 2 + 4 + 4 + 8 + 2 = 20 bytes.
    FrameBuilder f(kHelloAck, 20);
    f.w().U16(a.version);
    f.w().I32(a.result);
    f.w().I32(a.reason);
    f.w().U64(a.token);
    f.w().U16(a.udpPort);
    return f.Finish();
}

bool DecodeHelloAck(const uint8_t* p, size_t n, HelloAck* out) {
    ByteReader r(p, n);
    out->version = r.U16();
    out->result = r.I32();
    out->reason = r.I32();
    out->token = r.U64();
    out->udpPort = r.U16();
    return r.ok();
}

std::vector<uint8_t> EncodeAvc(bool audio, bool video, bool cursor) {
    FrameBuilder f(kSetAvc, 3);
    f.w().U8(audio);
    f.w().U8(video);
    f.w().U8(cursor);
    return f.Finish();
}

bool DecodeAvc(const uint8_t* p, size_t n, bool* audio, bool* video, bool* cursor) {
    ByteReader r(p, n);
    *audio = r.U8() != 0;
    *video = r.U8() != 0;
    *cursor = r.U8() != 0;
    return r.ok();
}

std::vector<uint8_t> EncodeText(const std::string& text) {
    // The 4 extra bytes are for the length in front of the text.
    FrameBuilder f(kText, text.size() + 4);
    f.w().Str(text, kMaxText);
    return f.Finish();
}

bool DecodeText(const uint8_t* p, size_t n, std::string* text) {
    ByteReader r(p, n);
    *text = r.Str(kMaxText);
    return r.ok();
}

std::vector<uint8_t> EncodeMedia(uint16_t type, const MediaUnit& u) {
    // The media header is 4 + 1 + 8 = 13 bytes; kMaxMediaUnit subtracts the same number.
    FrameBuilder f(type, 13 + u.len);
    f.w().U32(u.frameId);
    f.w().U8(u.key ? 1 : 0);
    f.w().U64(u.captureUs);
    f.w().Bytes(u.data, u.len);
    return f.Finish();
}

// The rest of the payload after the header is the unit, and it may be empty. out->data points into
// p, so the caller must copy it if it is to outlive that buffer.
bool DecodeMedia(const uint8_t* p, size_t n, MediaUnit* out) {
    ByteReader r(p, n);
    out->frameId = r.U32();
    // Reads bit 0 alone, so a sender may set the other bits without changing the result.
    out->key = (r.U8() & 1) != 0;
    out->captureUs = r.U64();
    if (!r.ok()) return false;
    out->data = r.Current();
    out->len = r.Remaining();
    return true;
}

std::vector<uint8_t> EncodePadFrame(const Pad& pad) {
    // 4 for the sequence, 2 for the index and 16 from WritePad make 22 bytes.
    FrameBuilder f(kPad, 22);
    f.w().U32(pad.seq);
    f.w().U16(pad.index);
    WritePad(f.w(), pad.pad);
    return f.Finish();
}

bool DecodePadBody(const uint8_t* p, size_t n, Pad* out) {
    ByteReader r(p, n);
    out->seq = r.U32();
    out->index = r.U16();
    ReadPad(r, &out->pad);
    return r.ok();
}

bool ParseDatagramHeader(const uint8_t* p, size_t n, uint8_t* kind, uint64_t* token) {
    // The length is tested before the first byte is read; GsConnect relies on this to have
    // truncated datagrams refused.
    if (n < kUdpHeader || n > kMaxDatagram) return false;
    ByteReader r(p, n);
    if (r.U16() != kUdpMagic || r.U8() != kUdpVersion) return false;
    *kind = r.U8();
    *token = r.U64();
    // Accepts the kinds 1 to 4 in either direction; the receiver has to pick those meant for it.
    return r.ok() && *kind >= kUdpVideo && *kind <= kUdpPad;
}

// Reads the 25 bytes of fields behind the header but does not check the header, so
// ParseDatagramHeader has to come first. out->data points into p.
bool ParseFragment(const uint8_t* p, size_t n, Fragment* out) {
    if (n < kUdpHeader) return false;
    ByteReader r(p + kUdpHeader, n - kUdpHeader);
    out->seq = r.U32();
    out->frameId = r.U32();
    out->index = r.U16();
    out->count = r.U16();
    out->flags = r.U8();
    out->captureUs = r.U64();
    out->frameSize = r.U32();
    if (!r.ok()) return false;
    out->data = r.Current();
    out->len = r.Remaining();
    if (out->count == 0 || out->count > kMaxFragments || out->index >= out->count) return false;
    // The largest frame, 4194304 bytes, needs 3496 fragments, which is within kMaxFragments.
    if (out->frameSize == 0 || out->frameSize > kMaxUdpFrame) return false;
    // The frame size fixes the number of fragments and each fragment's length.
    const size_t expectCount = (out->frameSize + kFragmentPayload - 1) / kFragmentPayload;
    // A frame of 3000 bytes needs (3000 + 1199) / 1200 = 3 fragments, one of 2400 exactly 2.
    if (expectCount != out->count) return false;
    // Every fragment but the last is full. For 3000 bytes the lengths are 1200, 1200 and 600, so a
    // fragment's place in the frame follows from its index alone.
    const size_t expectLen = out->index + 1 < out->count
                                 ? kFragmentPayload
                                 : out->frameSize - kFragmentPayload * (out->count - 1);
    return out->len == expectLen;
}

bool ParsePadDatagram(const uint8_t* p, size_t n, Pad* out) {
    if (n < kUdpHeader) return false;
    return DecodePadBody(p + kUdpHeader, n - kUdpHeader, out);
}

// The header with the token is the whole message; there is no body.
std::vector<uint8_t> EncodeUdpHello(uint64_t token) {
    std::vector<uint8_t> d;
    ByteWriter w(&d);
    WriteUdpHeader(w, kUdpHello, token);
    return d;
}

std::vector<uint8_t> EncodePadDatagram(uint64_t token, const Pad& pad) {
    std::vector<uint8_t> d;
    // 12 bytes of header and the same 22-byte body as the TCP pad message, 34 in all.
    d.reserve(kUdpHeader + 22);
    ByteWriter w(&d);
    WriteUdpHeader(w, kUdpPad, token);
    w.U32(pad.seq);
    w.U16(pad.index);
    WritePad(w, pad.pad);
    return d;
}

// Advances *seq by the number of fragments, so a caller that keeps one counter for its frames
// gives the receiver an unbroken sequence in which gaps show lost datagrams.
void FragmentFrame(uint8_t kind, uint64_t token, uint32_t* seq, uint32_t frameId, bool key,
                   uint64_t captureUs, const uint8_t* data, size_t len,
                   const std::function<void(std::vector<uint8_t>)>& emit) {
    // Emits nothing for an empty or too large frame. The limit also keeps count within 16 bits.
    if (len == 0 || len > kMaxUdpFrame) return;
    const uint16_t count = static_cast<uint16_t>((len + kFragmentPayload - 1) / kFragmentPayload);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t off = size_t(i) * kFragmentPayload;
        const size_t n = len - off < kFragmentPayload ? len - off : kFragmentPayload;
        std::vector<uint8_t> d;
        // The fragment fields take 25 bytes, so a full datagram is 12 + 25 + 1200 = 1237 bytes,
        // below kMaxDatagram.
        d.reserve(kUdpHeader + 25 + n);
        ByteWriter w(&d);
        WriteUdpHeader(w, kind, token);
        w.U32((*seq)++);
        w.U32(frameId);
        w.U16(i);
        w.U16(count);
        w.U8(key ? 1 : 0);
        w.U64(captureUs);
        // The size of the whole frame, not of this piece, so the receiver can check any fragment
        // without having seen the others.
        w.U32(static_cast<uint32_t>(len));
        w.Bytes(data + off, n);
        emit(std::move(d));
    }
}

}  // namespace Ostrel::gs
