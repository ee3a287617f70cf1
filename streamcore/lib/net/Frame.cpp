/*
 * Builds frames in memory and unpacks payloads again; the length is patched in last, once the
 * payload size is known. The decoders take the payload without its header and test the reader once
 * after all reads, so outputs are already overwritten when they return false.
 */
#include "net/Frame.h"

namespace Ostrel::net {

FrameBuilder::FrameBuilder(uint16_t type, size_t reserve) : type_(type), writer_(&buf_) {
    buf_.reserve(kFrameHeaderSize + reserve);
    buf_.resize(kFrameHeaderSize);
}

std::vector<uint8_t> FrameBuilder::Finish() {
    // The header does not count itself: a frame carrying one u64 is 14 bytes long and announces 8.
    PutU32(buf_.data(), static_cast<uint32_t>(buf_.size() - kFrameHeaderSize));
    PutU16(buf_.data() + 4, type_);
    return std::move(buf_);
}

std::vector<uint8_t> EncodeEmpty(uint16_t type) {
    return FrameBuilder(type, 0).Finish();
}

std::vector<uint8_t> EncodeU64(uint16_t type, uint64_t v) {
    FrameBuilder f(type, 8);
    f.w().U64(v);
    return f.Finish();
}

bool DecodeU64(const uint8_t* p, size_t n, uint64_t* v) {
    ByteReader r(p, n);
    *v = r.U64();
    return r.ok();
}

std::vector<uint8_t> EncodeInts(uint16_t type, std::initializer_list<int32_t> v) {
    FrameBuilder f(type, v.size() * 4);
    for (int32_t x : v) f.w().I32(x);
    return f.Finish();
}

bool DecodeInts(const uint8_t* p, size_t n, int32_t* out, size_t count) {
    ByteReader r(p, n);
    for (size_t i = 0; i < count; ++i) out[i] = r.I32();
    return r.ok();
}

}  // namespace Ostrel::net
