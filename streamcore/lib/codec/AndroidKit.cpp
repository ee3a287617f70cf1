// The desktop build has no platform video decoder: the probes say so and the decoders refuse work,
// so every caller falls back to the software decoder.
#include "AndroidKit.h"

namespace Ostrel {
namespace AndroidKit {

bool HwAdaptive(const char* /*applicationId*/) { return false; }
bool MediaCodecAdaptive() { return false; }

HwDecoder::HwDecoder(ANativeWindow*, const char*, int, int) {}
HwDecoder::~HwDecoder() = default;
bool HwDecoder::IsValid() const { return false; }
bool HwDecoder::SetConfig(const uint8_t*, size_t) { return false; }
bool HwDecoder::Decode(const uint8_t*, size_t, int64_t, I_VideoRender*) { return false; }
void HwDecoder::Flush() {}

MediaCodecDecoder::MediaCodecDecoder(SurfaceRef, int, int) {}
MediaCodecDecoder::~MediaCodecDecoder() = default;
bool MediaCodecDecoder::IsValid() const { return false; }
bool MediaCodecDecoder::SetConfig(const uint8_t*, size_t) { return false; }
bool MediaCodecDecoder::Decode(const uint8_t*, size_t, int64_t, I_VideoRender*) { return false; }
void MediaCodecDecoder::Flush() {}

}  // namespace AndroidKit
}  // namespace Ostrel
