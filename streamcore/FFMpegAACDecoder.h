// Software AAC decoder (libavcodec) delivering interleaved signed 16-bit PCM at the channel count
// and sample rate asked for, whatever the stream carries (libswresample converts).
// Threading contract: see Decoder.h.
#pragma once

#include <memory>

#include "Decoder.h"

namespace Ostrel {

class FFMpegAACDecoder : public I_AudioDecoder {
public:
    // channels 1 or 2, rate 8000 ... 192000 Hz, type OUT_AUDIO_PCM_S16; anything else is invalid.
    FFMpegAACDecoder(int channels, int rate, OutAudioType type);
    ~FFMpegAACDecoder() override;
    FFMpegAACDecoder(const FFMpegAACDecoder&) = delete;
    FFMpegAACDecoder& operator=(const FFMpegAACDecoder&) = delete;

    bool IsValid() const override;
    bool SetConfig(const uint8_t* config, size_t len) override;
    bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_AudioPlayer* sink) override;
    void Flush() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // only the decoding thread (see Decoder.h)
};

}  // namespace Ostrel
