/*
 * Encodes and decodes big-endian fields: the writer appends to a caller-owned vector, and the
 * reader advances a cursor through a buffer it doesn't own. Reads of fixed size pass through Need,
 * whose failure moves the cursor to the end, so later reads fail too.
 */
#include "net/ByteIo.h"

#include <cstring>

namespace Ostrel::net {

void ByteWriter::U16(uint16_t v) {
    out_->push_back(uint8_t(v >> 8));
    out_->push_back(uint8_t(v));
}

void ByteWriter::U32(uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    out_->insert(out_->end(), b, b + 4);
}

void ByteWriter::U64(uint64_t v) {
    U32(uint32_t(v >> 32));
    U32(uint32_t(v));
}

void ByteWriter::Str(const std::string& s, size_t limit) {
    // The cut counts bytes: ten bytes with limit 4 give the length 4 and the first four bytes.
    const size_t n = s.size() < limit ? s.size() : limit;
    U32(static_cast<uint32_t>(n));
    Bytes(s.data(), n);
}

void ByteWriter::Bytes(const void* data, size_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out_->insert(out_->end(), p, p + len);
}

bool ByteReader::Need(size_t n) {
    // Testing ok_ as well matters for n == 0, which would otherwise still succeed after a failure.
    if (!ok_ || Remaining() < n) {
        Fail();
        return false;
    }
    return true;
}

uint8_t ByteReader::U8() {
    if (!Need(1)) return 0;
    return *p_++;
}

uint16_t ByteReader::U16() {
    if (!Need(2)) return 0;
    const uint16_t v = GetU16(p_);
    p_ += 2;
    return v;
}

uint32_t ByteReader::U32() {
    if (!Need(4)) return 0;
    const uint32_t v = GetU32(p_);
    p_ += 4;
    return v;
}

uint64_t ByteReader::U64() {
    const uint64_t hi = U32();
    const uint64_t lo = U32();
    return (hi << 32) | lo;
}

std::string ByteReader::Str(size_t limit) {
    const uint32_t n = U32();
    // The length is checked before the string is built, so a false one can't cause a large
    // allocation or an overread.
    if (!ok_ || n > limit || n > Remaining()) {
        Fail();
        return std::string();
    }
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
}

bool ByteReader::Bytes(void* out, size_t len) {
    if (!Need(len)) return false;
    std::memcpy(out, p_, len);
    p_ += len;
    return true;
}

}  // namespace Ostrel::net
