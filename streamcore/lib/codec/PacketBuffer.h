// A reusable, zero-padded input buffer for libavcodec packets, so that feeding a unit costs a copy
// but no allocation once the buffer has grown to the stream's largest unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Ostrel {

class PacketBuffer {
public:
    // Points packet at a padded copy of data. The packet is not reference counted: libavcodec takes
    // its own reference when it needs to keep the data past avcodec_send_packet.
    bool fill(AVPacket& packet, const uint8_t* data, size_t len) {
        if (len > static_cast<size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return false;
        if (bytes_.size() < len + AV_INPUT_BUFFER_PADDING_SIZE) bytes_.resize(len + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(bytes_.data(), data, len);
        std::memset(bytes_.data() + len, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        av_packet_unref(&packet);
        packet.data = bytes_.data();
        packet.size = static_cast<int>(len);
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace Ostrel
