// Software H.264 decoder (libavcodec) delivering width x height RGBA8888 or BGRA8888 frames
// (libswscale converts, and scales when the stream has another size; either order costs the same). Tuned for live latency: low-delay flag, slice threads only
// (frame threads would hold back a frame per thread), one preallocated output buffer.
// Threading contract: see Decoder.h.
#pragma once

#include <memory>

#include "Decoder.h"

namespace Ostrel {

class FFMpegH264Decoder : public I_VideoDecoder {
public:
    // width, height 16 ... 4096 (even), type OUT_VIDEO_RGBA8888, OUT_VIDEO_BGRA8888 or OUT_VIDEO_I420 (the
    // decoder's own planes, copied, or scaled when the stream has another size), threads 1 ... 16 slice threads
    // (0 means 1); anything else is invalid.
    FFMpegH264Decoder(int width, int height, OutVideoType type, unsigned threads);
    ~FFMpegH264Decoder() override;
    FFMpegH264Decoder(const FFMpegH264Decoder&) = delete;
    FFMpegH264Decoder& operator=(const FFMpegH264Decoder&) = delete;

    bool IsValid() const override;
    bool SetConfig(const uint8_t* config, size_t len) override;
    bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_VideoRender* sink) override;
    void Flush() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // only the decoding thread (see Decoder.h)
};

}  // namespace Ostrel
