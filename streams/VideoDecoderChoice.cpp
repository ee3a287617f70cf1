#include "VideoDecoderChoice.h"

#include <new>

#include "AndroidKit.h"
#include "DeviceFacts.h"
#include "FFMpegH264Decoder.h"
#include "VideoView.h"

namespace streams {

namespace {

constexpr unsigned kSoftwareDecoderThreads = 2;

// Keeps a decoder only when it says it works.
Ostrel::I_VideoDecoder* Valid(Ostrel::I_VideoDecoder* decoder) {
    if (decoder && !decoder->IsValid()) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

}  // namespace

VideoDecoderKind ChooseVideoDecoder(int setting, bool hwAdaptive, bool mediaCodecAdaptive) {
    switch (setting) {
    case DECODER_AUTOMATIC:
        if (hwAdaptive) return VideoDecoderKind::Hw;
        if (mediaCodecAdaptive) return VideoDecoderKind::MediaCodec;
        return VideoDecoderKind::Software;
    case DECODER_PLATFORM:
        return mediaCodecAdaptive ? VideoDecoderKind::MediaCodec : VideoDecoderKind::Software;
    default:
        return VideoDecoderKind::Software;
    }
}

Ostrel::I_VideoDecoder* CreateVideoDecoder(int setting, CVideoView* view) {
    // Ask only what the setting needs: the probes may be slow on a real device.
    const bool hw = setting == DECODER_AUTOMATIC && Ostrel::AndroidKit::HwAdaptive(kApplicationId);
    const bool mediaCodec =
        (setting == DECODER_AUTOMATIC || setting == DECODER_PLATFORM) && !hw && Ostrel::AndroidKit::MediaCodecAdaptive();
    switch (ChooseVideoDecoder(setting, hw, mediaCodec)) {
    case VideoDecoderKind::Hw:
        if (view) view->setOpacity(0);
        return Valid(new (std::nothrow) Ostrel::AndroidKit::HwDecoder(g_nativewindow, kApplicationId, kVideoWidth,
                                                                      kVideoHeight));
    case VideoDecoderKind::MediaCodec:
        if (view) view->setOpacity(0);
        return Valid(new (std::nothrow) Ostrel::AndroidKit::MediaCodecDecoder(g_videosurface, kVideoWidth, kVideoHeight));
    case VideoDecoderKind::Software:
        break;
    }
    // What the view takes without conversion: planes where the renderer converts them, else
    // B G R A, the view's texture order.
    const auto format = static_cast<Ostrel::OutVideoType>(view ? view->PreferredVideoFormat() : Ostrel::OUT_VIDEO_BGRA8888);
    return Valid(new (std::nothrow) Ostrel::FFMpegH264Decoder(kVideoWidth, kVideoHeight, format, kSoftwareDecoderThreads));
}

}  // namespace streams
