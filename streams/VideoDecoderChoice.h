// Which video decoder a stream session makes: from the user's stored decoder setting and the
// library's answers whether the platform decoders work here. Shared by the live and game sessions.
#pragma once

#include "Decoder.h"

class CVideoView;

namespace streams {

// The stored decoder setting ("decode").
enum DecoderSetting : int { DECODER_AUTOMATIC = 0, DECODER_PLATFORM = 1, DECODER_SOFTWARE = 2 };

enum class VideoDecoderKind { Hw, MediaCodec, Software };

// Automatic: Hw when it works, else MediaCodec when it works, else software. Platform: MediaCodec
// when it works, else software. Software and any other value: software.
VideoDecoderKind ChooseVideoDecoder(int setting, bool hwAdaptive, bool mediaCodecAdaptive);

// Asks the library's probes and makes the chosen decoder; a platform decoder draws on the video
// surface, so the view is made fully transparent (opacity 0) for it. Null when the decoder cannot
// be made (or reports itself invalid).
Ostrel::I_VideoDecoder* CreateVideoDecoder(int setting, CVideoView* view);

// The application id the platform decoders are licensed for.
constexpr const char* kApplicationId = "cn.zarno.arena";
constexpr int kVideoWidth = 1280;
constexpr int kVideoHeight = 720;

}  // namespace streams
