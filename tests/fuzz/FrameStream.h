// Shared by the protocol fuzz targets: cuts bytes into frames as FramedConnection reads them off a
// socket (u32 length, u16 type, payload; a length above the limit or a cut-off frame ends the
// stream), and the checks every target makes on what a codec gave back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Check.h"
#include "net/ByteIo.h"
#include "net/Frame.h"

namespace fuzz {

struct Frame {
    uint16_t type;
    const uint8_t* payload;
    size_t len;
};

// Calls onFrame for each whole frame; stops at the first oversized or incomplete one, or when
// onFrame returns false (the session would be closed there).
template <typename OnFrame>
void ForEachFrame(const uint8_t* data, size_t size, uint32_t maxPayload, OnFrame onFrame) {
    size_t pos = 0;
    while (size - pos >= Ostrel::net::kFrameHeaderSize) {
        const uint32_t len = Ostrel::net::GetU32(data + pos);
        const uint16_t type = Ostrel::net::GetU16(data + pos + 4);
        if (len > maxPayload) return;
        pos += Ostrel::net::kFrameHeaderSize;
        if (size - pos < len) return;
        if (!onFrame(Frame{type, data + pos, len})) return;
        pos += len;
    }
}

// An encoder's frame must carry `type` and a header length that matches its payload, and the
// payload must be what was decoded: the input payload starts with it (extra bytes after the last
// field are allowed and ignored by the decoders).
inline void CheckReencoded(const std::vector<uint8_t>& frame, const Frame& in) {
    Check(frame.size() >= Ostrel::net::kFrameHeaderSize);
    const size_t len = frame.size() - Ostrel::net::kFrameHeaderSize;
    Check(Ostrel::net::GetU32(frame.data()) == len);
    Check(Ostrel::net::GetU16(frame.data() + 4) == in.type);
    Check(len <= in.len);
    Check(len == 0 || std::memcmp(frame.data() + Ostrel::net::kFrameHeaderSize, in.payload, len) == 0);
}

inline const uint8_t* PayloadOf(const std::vector<uint8_t>& frame) {
    return frame.data() + Ostrel::net::kFrameHeaderSize;
}
inline size_t PayloadLen(const std::vector<uint8_t>& frame) {
    return frame.size() - Ostrel::net::kFrameHeaderSize;
}

}  // namespace fuzz
