#include "FFMpegH264Decoder.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "codec/PacketBuffer.h"

namespace Ostrel {

namespace {
constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;
constexpr unsigned kMaxThreads = 16;
constexpr size_t kMaxConfigBytes = 64 * 1024;
constexpr size_t kMaxUnitBytes = 16 * 1024 * 1024;  // an FLV tag cannot be larger
constexpr AVRational kMicroseconds{1, 1000000};
}  // namespace

struct FFMpegH264Decoder::Impl {
    int width = 0;
    int height = 0;
    unsigned threads = 1;
    bool valid = false;
    std::vector<uint8_t> config;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    PacketBuffer input;
    SwsContext* sws = nullptr;
    // Source parameters the scaler was set up for; the colour details are re-applied when they change.
    int swsWidth = 0, swsHeight = 0, swsFormat = -1, swsSpace = -1, swsRange = -1;
    std::vector<uint8_t> rgba;  // the one output frame, width * height * 4, allocated up front

    bool openCodec();
    void closeCodec();
    bool deliver(I_VideoRender* sink);
};

bool FFMpegH264Decoder::Impl::openCodec() {
    closeCodec();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return false;
    ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    // Live streams: no frame reordering wait, and slice threads, which add no delay (frame threads
    // would hold one frame per thread before the first picture).
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->thread_count = static_cast<int>(threads);
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->pkt_timebase = kMicroseconds;
    if (!config.empty()) {
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) return false;
        std::memcpy(ctx->extradata, config.data(), config.size());
        ctx->extradata_size = static_cast<int>(config.size());
    }
    return avcodec_open2(ctx, codec, nullptr) == 0;
}

void FFMpegH264Decoder::Impl::closeCodec() {
    avcodec_free_context(&ctx);
}

bool FFMpegH264Decoder::Impl::deliver(I_VideoRender* sink) {
    if (frame->width < 1 || frame->height < 1 || frame->width > kMaxSide || frame->height > kMaxSide) return false;
    const bool paramsChanged = frame->width != swsWidth || frame->height != swsHeight || frame->format != swsFormat;
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                               height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return false;
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (paramsChanged || space != swsSpace || fullRange != swsRange) {
        // The yuvj formats carry full range themselves; for the others honour what the stream says.
        sws_setColorspaceDetails(sws, sws_getCoefficients(space), fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        swsWidth = frame->width;
        swsHeight = frame->height;
        swsFormat = frame->format;
        swsSpace = space;
        swsRange = fullRange;
    }
    uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 4, 0, 0, 0};
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != height) return false;
    if (!sink) return true;
    Video_DATA_OUT out{};
    out.format = OUT_VIDEO_RGBA8888;
    out.width = width;
    out.height = height;
    out.stride = width * 4;
    out.data = rgba.data();
    out.length = static_cast<unsigned>(rgba.size());
    out.ptsUs = frame->best_effort_timestamp;  // AV_NOPTS_VALUE is INT64_MIN, as the record wants
    sink->RenderVideo(&out);
    return true;
}

FFMpegH264Decoder::FFMpegH264Decoder(int width, int height, OutVideoType type, unsigned threads)
    : m_impl(new Impl) {
    Impl& d = *m_impl;
    if (type != OUT_VIDEO_RGBA8888 || width < kMinSide || height < kMinSide || width > kMaxSide ||
        height > kMaxSide || (width & 1) || (height & 1) || threads > kMaxThreads)
        return;
    d.width = width;
    d.height = height;
    d.threads = threads == 0 ? 1 : threads;
    d.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    d.valid = d.frame && d.packet && d.openCodec();
}

FFMpegH264Decoder::~FFMpegH264Decoder() {
    Impl& d = *m_impl;
    d.closeCodec();
    sws_freeContext(d.sws);
    av_frame_free(&d.frame);
    av_packet_free(&d.packet);
}

bool FFMpegH264Decoder::IsValid() const { return m_impl->valid; }

bool FFMpegH264Decoder::SetConfig(const uint8_t* config, size_t len) {
    Impl& d = *m_impl;
    if (!d.frame || !d.packet || d.rgba.empty()) return false;
    if ((!config && len) || len > kMaxConfigBytes) return false;
    d.config.assign(config, config + len);
    d.valid = d.openCodec();
    return d.valid;
}

bool FFMpegH264Decoder::Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_VideoRender* sink) {
    Impl& d = *m_impl;
    if (!d.valid || !data || len == 0 || len > kMaxUnitBytes) return false;
    if (!d.input.fill(*d.packet, data, len)) return false;
    d.packet->pts = ptsUs;
    d.packet->dts = AV_NOPTS_VALUE;
    int ret = avcodec_send_packet(d.ctx, d.packet);
    if (ret < 0 && ret != AVERROR(EAGAIN)) return false;
    bool ok = true;
    for (;;) {
        ret = avcodec_receive_frame(d.ctx, d.frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            ok = false;
            break;
        }
        if (!d.deliver(sink)) ok = false;
        av_frame_unref(d.frame);
    }
    return ok;
}

void FFMpegH264Decoder::Flush() {
    if (m_impl->ctx) avcodec_flush_buffers(m_impl->ctx);
}

}  // namespace Ostrel
