/*
 * Each encoder builds a clip in memory by opening a codec context, then filling one reused frame,
 * sending it and draining whatever packets are ready. A final null frame flushes the encoder, and
 * a last drain collects the rest. Units are appended to `out` without clearing it, so callers pass
 * a fresh clip. After a false return, `out` may still hold part of a clip.
 */
#include "MediaClip.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace ostrel_test {

namespace {

uint8_t clip8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

// Copies out every packet that is ready. The loop ends on any non-zero result, normally EAGAIN
// (more input wanted) or end of stream after the flush.
void drain(AVCodecContext* ctx, AVPacket* pkt, AVRational tb, EncodedClip* out) {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        EncodedUnit unit;
        unit.data.assign(pkt->data, pkt->data + pkt->size);
        // Ticks become microseconds: pts 3 at 1/30 gives 100000, pts 1024 at 1/44100 gives 23220.
        unit.ptsUs = av_rescale_q(pkt->pts, tb, AVRational{1, 1000000});
        unit.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        out->units.push_back(std::move(unit));
        av_packet_unref(pkt);
    }
}

}  // namespace

bool EncodeH264(const VideoClipSpec& spec, EncodedClip* out) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = false;
    if (ctx && frame && pkt) {
        ctx->width = spec.width;
        ctx->height = spec.height;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, 30};
        ctx->framerate = AVRational{30, 1};
        ctx->gop_size = spec.gop;
        ctx->max_b_frames = 0;
        if (spec.globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Private options take effect only if set before avcodec_open2.
        av_opt_set(ctx->priv_data, "preset", spec.preset, 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        frame->format = ctx->pix_fmt;
        frame->width = spec.width;
        frame->height = spec.height;
        ok = avcodec_open2(ctx, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0;
        if (ok && ctx->extradata_size > 0) out->config.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
        for (int i = 0; ok && i < spec.frames; ++i) {
            // The encoder may still reference the buffer sent last time; painting into it directly
            // could change a picture not yet encoded.
            ok = av_frame_make_writable(frame) == 0;
            for (int y = 0; ok && y < spec.height; ++y) {
                for (int x = 0; x < spec.width; ++x) {
                    const Rgb c = spec.paint ? spec.paint(x, y, i) : spec.colour;
                    // Rows are addressed through linesize because alignment can make them wider
                    // than the picture. The default colour 200,40,40 gives Y 91, Cb 104, Cr 198.
                    frame->data[0][y * frame->linesize[0] + x] = clip8(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255);
                    // One chroma sample serves each 2x2 block, taken from its top-left pixel
                    // rather than averaged.
                    if ((x & 1) == 0 && (y & 1) == 0) {
                        frame->data[1][(y / 2) * frame->linesize[1] + x / 2] =
                            clip8(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255);
                        frame->data[2][(y / 2) * frame->linesize[2] + x / 2] =
                            clip8(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255);
                    }
                }
            }
            frame->pts = i;
            ok = ok && avcodec_send_frame(ctx, frame) == 0;
            if (ok) drain(ctx, pkt, ctx->time_base, out);
        }
        if (ok) {
            avcodec_send_frame(ctx, nullptr);
            drain(ctx, pkt, ctx->time_base, out);
        }
    }
    // Reached on failure too; these calls accept null pointers, so a partial allocation is
    // released as well.
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return ok && !out->units.empty();
}

// `frames` counts encoder frames, not samples: at 1024 samples each, 44 frames at 44100 Hz last
// about 1.02 s.
bool EncodeAacSine(int rate, int channels, double frequency, int frames, bool adts, EncodedClip* out) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = false;
    if (ctx && frame && pkt) {
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->sample_rate = rate;
        av_channel_layout_default(&ctx->ch_layout, channels);
        ctx->bit_rate = 96000;
        ctx->time_base = AVRational{1, rate};
        if (!adts) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(ctx, codec, nullptr) == 0;
        // ADTS clips leave `config` empty, since each unit's header carries the settings.
        if (ok && !adts && ctx->extradata_size > 0) out->config.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
        frame->format = ctx->sample_fmt;
        // frame_size is known only once the codec is open, so the frame is sized here.
        frame->nb_samples = ctx->frame_size;
        frame->sample_rate = rate;
        ok = ok && av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) == 0 && av_frame_get_buffer(frame, 0) == 0;
        // Runs on across frames, keeping the sine's phase continuous at frame boundaries; it also
        // serves as the pts.
        int64_t sample = 0;
        for (int i = 0; ok && i < frames; ++i) {
            ok = av_frame_make_writable(frame) == 0;
            for (int c = 0; ok && c < channels; ++c) {
                float* dst = reinterpret_cast<float*>(frame->data[c]);
                for (int n = 0; n < frame->nb_samples; ++n)
                    dst[n] = 0.5f * static_cast<float>(std::sin(2 * M_PI * frequency * (sample + n) / rate));
            }
            frame->pts = sample;
            sample += frame->nb_samples;
            ok = ok && avcodec_send_frame(ctx, frame) == 0;
            if (ok) drain(ctx, pkt, ctx->time_base, out);
        }
        if (ok) {
            avcodec_send_frame(ctx, nullptr);
            drain(ctx, pkt, ctx->time_base, out);
        }
        if (ok && adts) {
            // Wrap each raw frame in a 7-byte ADTS header (AAC-LC, no CRC).
            static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
            int rateIndex = 4;
            // The table position is the frequency index written to the header, so 48000 gives 3.
            for (int r = 0; r < 12; ++r)
                if (kRates[r] == rate) rateIndex = r;
            for (EncodedUnit& unit : out->units) {
                // The ADTS length counts the header itself: a 200-byte frame is stored as 207,
                // making h[4] 0x19 and h[5] 0xFF.
                const size_t len = unit.data.size() + 7;
                uint8_t h[7] = {0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (rateIndex << 2) | (channels >> 2)),
                                static_cast<uint8_t>(((channels & 3) << 6) | (len >> 11)),
                                static_cast<uint8_t>((len >> 3) & 0xFF), static_cast<uint8_t>(((len & 7) << 5) | 0x1F), 0xFC};
                unit.data.insert(unit.data.begin(), h, h + 7);
            }
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return ok && !out->units.empty();
}

}  // namespace ostrel_test
