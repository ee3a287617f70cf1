// The frame both TCP protocols share: u32 payload length, u16 type, payload (big-endian).
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace Ostrel::net
