// Bounded big-endian readers and writers for the wire protocols. A reader never reads past its
// buffer: any short read or over-long string sets the failed flag and yields zeros, so a decoder
// checks ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::net {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>* out) : out_(out) {}
    void U8(uint8_t v) { out_->push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // u32 length + bytes; the caller keeps texts within the field's limit (Str cuts them to it).
    void Str(const std::string& s, size_t limit);
    void Bytes(const void* data, size_t len);

private:
    std::vector<uint8_t>* out_;
};

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t len) : p_(data), end_(data + len) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // Fails (and returns empty) when the length exceeds limit or the remaining bytes.
    std::string Str(size_t limit);
    bool Bytes(void* out, size_t len);
    size_t Remaining() const { return static_cast<size_t>(end_ - p_); }
    const uint8_t* Current() const { return p_; }
    bool ok() const { return ok_; }
    void Fail() {
        ok_ = false;
        p_ = end_;
    }

private:
    bool Need(size_t n);
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

// Big-endian helpers for fixed headers.
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline uint32_t GetU32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint16_t GetU16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

}  // namespace Ostrel::net
