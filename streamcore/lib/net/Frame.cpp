#include "net/Frame.h"

namespace Ostrel::net {

FrameBuilder::FrameBuilder(uint16_t type, size_t reserve) : type_(type), writer_(&buf_) {
    buf_.reserve(kFrameHeaderSize + reserve);
    buf_.resize(kFrameHeaderSize);
}

std::vector<uint8_t> FrameBuilder::Finish() {
    PutU32(buf_.data(), static_cast<uint32_t>(buf_.size() - kFrameHeaderSize));
    PutU16(buf_.data() + 4, type_);
    return std::move(buf_);
}

}  // namespace Ostrel::net
