// The frame both TCP protocols share: u32 payload length, u16 type, payload (big-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "net/ByteIo.h"

namespace Ostrel::net {

constexpr size_t kFrameHeaderSize = 6;

// Builds one frame in place: the header is reserved first and filled by Finish.
class FrameBuilder {
public:
    explicit FrameBuilder(uint16_t type, size_t reserve = 64);
    ByteWriter& w() { return writer_; }
    std::vector<uint8_t> Finish();

private:
    uint16_t type_;
    std::vector<uint8_t> buf_;
    ByteWriter writer_;
};

// Small messages both protocols send: no body, one u64, or a row of 32-bit ints.
std::vector<uint8_t> EncodeEmpty(uint16_t type);
std::vector<uint8_t> EncodeU64(uint16_t type, uint64_t v);
bool DecodeU64(const uint8_t* p, size_t n, uint64_t* v);
std::vector<uint8_t> EncodeInts(uint16_t type, std::initializer_list<int32_t> v);
bool DecodeInts(const uint8_t* p, size_t n, int32_t* out, size_t count);

}  // namespace Ostrel::net
