// Platform video decoders, which draw straight onto the device's video surface. This build has no
// platform decoder: the probes answer false and the decoders are invalid (IsValid false, every
// Decode false), so callers fall back to FFMpegH264Decoder.
// Threading contract: see Decoder.h. The probes may be called from any thread.
#pragma once

#include "Decoder.h"

namespace Ostrel {
namespace AndroidKit {

// The platform's video surface object (a global reference to it), opaque to the library.
using SurfaceRef = void*;

// True when HwDecoder works for this application on this device.
bool HwAdaptive(const char* applicationId);
// True when MediaCodecDecoder works on this device.
bool MediaCodecAdaptive();

class HwDecoder : public I_VideoDecoder {
public:
    HwDecoder(ANativeWindow* window, const char* applicationId, int width, int height);
    ~HwDecoder() override;

    bool IsValid() const override;
    bool SetConfig(const uint8_t* config, size_t len) override;
    bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_VideoRender* sink) override;
    void Flush() override;
};

class MediaCodecDecoder : public I_VideoDecoder {
public:
    MediaCodecDecoder(SurfaceRef surface, int width, int height);
    ~MediaCodecDecoder() override;

    bool IsValid() const override;
    bool SetConfig(const uint8_t* config, size_t len) override;
    bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_VideoRender* sink) override;
    void Flush() override;
};

}  // namespace AndroidKit
}  // namespace Ostrel
