/*
 * Decodes AAC units with FFmpeg and hands them to a sink as interleaved 16-bit PCM, in the channel
 * count and rate fixed at construction. Decode passes a unit to FeedUnit, which calls deliver for
 * each finished frame; deliver sets up the resampler from the frame itself and again whenever the
 * input's format changes. The constructor opens the codec without a configuration and SetConfig
 * reopens it with one. Nothing here is locked, so calls on one object must not overlap.
 */
#include "FFMpegAACDecoder.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "codec/DecoderCore.h"

namespace Ostrel {

namespace {
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;
constexpr size_t kMaxConfigBytes = 1024;
constexpr size_t kMaxUnitBytes = 1024 * 1024;
// Output room for one call, in frames; an AAC frame has 1024 (2048 with SBR) samples, so this
// covers any rate conversion up to 192 kHz without growing.
constexpr int kInitialOutFrames = 16384;
// 1048576 frames, which is 4 MiB of stereo output; deliver refuses a frame that might need more.
constexpr int kMaxOutFrames = 1 << 20;
}  // namespace

struct FFMpegAACDecoder::Impl {
    int channels = 0;
    int rate = 0;
    bool valid = false;
    std::vector<uint8_t> config;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    PacketBuffer input;
    SwrContext* swr = nullptr;
    // Input parameters the resampler was set up for.
    int swrRate = 0, swrFormat = -1;
    AVChannelLayout swrLayout{};
    std::vector<uint8_t> pcm;  // output chunk, kInitialOutFrames * channels * 2 bytes up front

    bool openCodec();
    void closeCodec();
    bool deliver(I_AudioPlayer* sink);
};

bool FFMpegAACDecoder::Impl::openCodec() {
    closeCodec();
    return OpenDecoderContext(AV_CODEC_ID_AAC, config, &ctx, [](AVCodecContext*) {});
}

// The FFmpeg free calls accept null and reset the pointer, so this may run repeatedly, also after
// an open that failed halfway.
void FFMpegAACDecoder::Impl::closeCodec() {
    avcodec_free_context(&ctx);
    swr_free(&swr);  // its delay line belongs to the old stream
    av_channel_layout_uninit(&swrLayout);
    swrRate = 0;
    swrFormat = -1;
}

bool FFMpegAACDecoder::Impl::deliver(I_AudioPlayer* sink) {
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
    if (!swr || frame->sample_rate != swrRate || frame->format != swrFormat ||
        av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0) {
        swr_free(&swr);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels);
        int ret = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &frame->ch_layout,
                                      static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (ret < 0 || swr_init(swr) < 0) {
            // swr is null again, so the next frame retries the set-up.
            swr_free(&swr);
            return false;
        }
        av_channel_layout_uninit(&swrLayout);
        if (av_channel_layout_copy(&swrLayout, &frame->ch_layout) < 0) return false;
        swrRate = frame->sample_rate;
        swrFormat = frame->format;
    }
    // An upper bound that includes samples still held in the resampler. For 1024 samples from
    // 44100 to 48000 Hz it is at least 1115 frames, or 4460 bytes in stereo, well within the 65536
    // allocated up front.
    const int needed = swr_get_out_samples(swr, frame->nb_samples);
    if (needed < 0 || needed > kMaxOutFrames) return false;
    const size_t bytesNeeded = static_cast<size_t>(needed) * channels * 2;
    if (pcm.size() < bytesNeeded) pcm.resize(bytesNeeded);  // only for unusual rates; then kept
    const int capacity = static_cast<int>(pcm.size() / (static_cast<size_t>(channels) * 2));
    uint8_t* out[1] = {pcm.data()};
    const int got = swr_convert(swr, out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0) return false;
    // Zero frames is no error: the resampler may keep the input for the next call. Without a sink
    // the audio is decoded and dropped.
    if (got == 0 || !sink) return true;
    Audio_DATA_OUT chunk{};
    chunk.channels = channels;
    chunk.sampleRate = rate;
    chunk.bitsPerSample = 16;
    chunk.format = OUT_AUDIO_PCM_S16;
    // Points into pcm, which the next converted frame overwrites.
    chunk.data = pcm.data();
    chunk.ptsUs = frame->best_effort_timestamp;
    chunk.frames = got;
    chunk.length = static_cast<unsigned>(got) * channels * 2;
    sink->PlayAudio(&chunk);
    return true;
}

FFMpegAACDecoder::FFMpegAACDecoder(int channels, int rate, OutAudioType type) : impl_(new Impl) {
    Impl& d = *impl_;
    // Leaves channels at 0 and both FFmpeg objects null, so SetConfig refuses as well and the
    // object stays invalid for good.
    if (type != OUT_AUDIO_PCM_S16 || channels < 1 || channels > 2 || rate < kMinRate || rate > kMaxRate) return;
    d.channels = channels;
    d.rate = rate;
    d.pcm.assign(static_cast<size_t>(kInitialOutFrames) * channels * 2, 0);
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    d.valid = d.frame && d.packet && d.openCodec();
}

FFMpegAACDecoder::~FFMpegAACDecoder() {
    Impl& d = *impl_;
    d.closeCodec();
    av_frame_free(&d.frame);
    av_packet_free(&d.packet);
}

bool FFMpegAACDecoder::IsValid() const { return impl_->valid; }

bool FFMpegAACDecoder::SetConfig(const uint8_t* config, size_t len) {
    Impl& d = *impl_;
    if (!d.frame || !d.packet || d.channels == 0) return false;
    if ((!config && len) || len > kMaxConfigBytes) return false;
    // A null config with len 0 is allowed and empties the stored one, so the codec opens without
    // extradata. If the open fails, Decode refuses units until a later SetConfig succeeds.
    d.config.assign(config, config + len);
    d.valid = d.openCodec();
    return d.valid;
}

bool FFMpegAACDecoder::Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_AudioPlayer* sink) {
    Impl& d = *impl_;
    if (!d.valid || !data || len == 0 || len > kMaxUnitBytes) return false;
    return FeedUnit(d.ctx, d.packet, d.frame, d.input, data, len, ptsUs,
                    [&d, sink] { return d.deliver(sink); });
}

void FFMpegAACDecoder::Flush() {
    Impl& d = *impl_;
    if (d.ctx) avcodec_flush_buffers(d.ctx);
    // Drops the samples held from before the flush. The codec stays open with its configuration,
    // and the next frame builds a new resampler.
    swr_free(&d.swr);
    d.swrRate = 0;
}

}  // namespace Ostrel
