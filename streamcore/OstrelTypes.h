// Plain types shared by every part of the streaming library's interface: message type numbers,
// the records handed to the media sinks and the output formats of the decoders.
#pragma once

#include <cstddef>
#include <cstdint>

// The platform's native window of the video surface. Opaque here: only the platform layer knows it.
struct ANativeWindow;

namespace Ostrel {

// Number of a notification passed to OnPostMessage. Each connection kind numbers its own messages
// (see GsConnect.h, AlsConnect.h, RtmpConnect.h).
using MSG_DATA_TYPE = int;

// Output formats a decoder can be asked for. Any other value makes the decoder invalid.
enum OutAudioType : int {
    OUT_AUDIO_PCM_S16 = 1,  // interleaved signed 16-bit native-endian PCM
};
enum OutVideoType : int {
    OUT_VIDEO_RGBA8888 = 3,  // 4 bytes a pixel, R G B A in memory order, alpha 255
    OUT_VIDEO_BGRA8888 = 4,  // 4 bytes a pixel, B G R A in memory order, alpha 255
    // Planar 4:2:0, BT.601 limited range, in one block: the Y plane (height rows `stride` bytes
    // apart), then U and V (height / 2 rows of stride / 2 bytes each); length stride * height * 3 / 2.
    OUT_VIDEO_I420 = 5,
};

// One decoded video frame, handed to I_VideoRender::RenderVideo. Everything it points to belongs to
// the decoder and is valid only during that call: copy what you keep.
struct Video_DATA_OUT {
    int format;           // 0: OutVideoType of the data
    int width;            // 4: pixels
    int height;           // 8: pixels
    int stride;           // 12: bytes from one row to the next (width * 4 packed; width for I420's Y)
    const uint8_t* data;  // 16: height * stride bytes
    unsigned length;      // 24 on 64-bit: bytes at data
    int64_t ptsUs;        // presentation time in microseconds on the stream's clock, or INT64_MIN
    // Monotonic clock (steady_clock) in microseconds, 0 when unknown: when the compressed unit
    // reached the decoder, and when the picture was ready. For latency measurement.
    int64_t receivedUs;
    int64_t decodedUs;
    unsigned unitBytes;   // size of the compressed unit that completed the picture
};

// One chunk of decoded audio, handed to I_AudioPlayer::PlayAudio. Everything it points to belongs to
// the decoder and is valid only during that call.
struct Audio_DATA_OUT {
    int channels;         // 0
    int sampleRate;       // 4: Hz
    int bitsPerSample;    // 8: 16
    int format;           // 12: OutAudioType of the data
    const uint8_t* data;  // 16: interleaved samples
    int64_t ptsUs;        // 24 on 64-bit: time of the first sample in microseconds, or INT64_MIN
    int frames;           // 32 on 64-bit: samples per channel
    int reserved[3];      // keeps the byte count at 48 on 64-bit builds
    unsigned length;      // 48 on 64-bit: bytes at data (frames * channels * 2)
};

#if UINTPTR_MAX == UINT64_MAX
static_assert(offsetof(Video_DATA_OUT, data) == 16, "frame pointer at byte 16");
static_assert(offsetof(Audio_DATA_OUT, data) == 16, "PCM pointer at byte 16");
static_assert(offsetof(Audio_DATA_OUT, length) == 48, "PCM byte count at byte 48");
#endif

}  // namespace Ostrel
