#include "FFMpegH264Decoder.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "codec/DecoderCore.h"

namespace Ostrel {

namespace {
constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;
constexpr unsigned kMaxThreads = 16;
constexpr size_t kMaxConfigBytes = 64 * 1024;
constexpr size_t kMaxUnitBytes = 16 * 1024 * 1024;  // an FLV tag cannot be larger

// Monotonic, so the arrival and decode times taken from it can be subtracted even if the wall
// clock is changed in between.
int64_t MonotonicMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

struct FFMpegH264Decoder::Impl {
    int width = 0;
    int height = 0;
    OutVideoType type = OUT_VIDEO_RGBA8888;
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
    // The one output frame (width * height * 4, or * 3 / 2 planar), allocated up front but not
    // written: its pages cost nothing while every frame goes into the sink's lent memory.
    std::unique_ptr<uint8_t[]> rgba;
    int64_t unitUs = 0;         // when the unit being decoded arrived
    size_t unitBytes = 0;       // and its size

    bool openCodec();
    void closeCodec();
    bool deliver(I_VideoRender* sink);
};

bool FFMpegH264Decoder::Impl::openCodec() {
    closeCodec();
    return OpenDecoderContext(AV_CODEC_ID_H264, config, &ctx, [this](AVCodecContext* c) {
        // Live streams: no frame reordering wait, and slice threads, which add no delay (frame
        // threads would hold one frame per thread before the first picture).
        c->flags |= AV_CODEC_FLAG_LOW_DELAY;
        c->thread_count = static_cast<int>(threads);
        c->thread_type = FF_THREAD_SLICE;
    });
}

// The scaler is kept, unlike the codec: it depends on picture sizes and formats, which deliver
// checks for every frame. The destructor frees it.
void FFMpegH264Decoder::Impl::closeCodec() {
    avcodec_free_context(&ctx);
}

bool FFMpegH264Decoder::Impl::deliver(I_VideoRender* sink) {
    if (frame->width < 1 || frame->height < 1 || frame->width > kMaxSide || frame->height > kMaxSide) return false;
    const bool paramsChanged = frame->width != swsWidth || frame->height != swsHeight || frame->format != swsFormat;
    const bool planar = type == OUT_VIDEO_I420;
    const AVPixelFormat outFormat =
        planar ? AV_PIX_FMT_YUV420P : type == OUT_VIDEO_BGRA8888 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA;
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                               height, outFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return false;
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (paramsChanged || space != swsSpace || fullRange != swsRange) {
        // The yuvj formats carry full range themselves; for the others honour what the stream says.
        // Planes go out in limited range, as the renderer's conversion expects them.
        sws_setColorspaceDetails(sws, sws_getCoefficients(space), fullRange, sws_getCoefficients(SWS_CS_DEFAULT),
                                 planar ? 0 : 1, 0, 1 << 16, 1 << 16);
        swsWidth = frame->width;
        swsHeight = frame->height;
        swsFormat = frame->format;
        swsSpace = space;
        swsRange = fullRange;
    }
    // Straight into the sink's memory when it offers some, else into the decoder's own buffer.
    int stride = 0;
    uint8_t* target = sink ? sink->AcquireVideoBuffer(type, width, height, &stride) : nullptr;
    const int minStride = planar ? width : width * 4;
    if (!target || stride < minStride || (planar && (stride & 1))) {
        target = rgba.get();
        stride = minStride;
    }
    uint8_t* dst[4] = {target, nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    if (planar) {
        dst[1] = target + size_t(stride) * size_t(height);
        dst[2] = dst[1] + size_t(stride / 2) * size_t(height / 2);
        dstStride[1] = dstStride[2] = stride / 2;
    }
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != height) return false;
    if (!sink) return true;
    Video_DATA_OUT out{};
    out.format = type;
    out.width = width;
    out.height = height;
    out.stride = stride;
    out.data = target;
    out.length = static_cast<unsigned>(size_t(stride) * size_t(height) * (planar ? 3 : 2) / 2);
    out.ptsUs = frame->best_effort_timestamp;  // AV_NOPTS_VALUE is INT64_MIN, as the record wants
    out.receivedUs = unitUs;
    out.decodedUs = MonotonicMicros();
    out.unitBytes = static_cast<unsigned>(unitBytes);
    sink->RenderVideo(&out);
    return true;
}

FFMpegH264Decoder::FFMpegH264Decoder(int width, int height, OutVideoType type, unsigned threads)
    : impl_(new Impl) {
    Impl& d = *impl_;
    if ((type != OUT_VIDEO_RGBA8888 && type != OUT_VIDEO_BGRA8888 && type != OUT_VIDEO_I420) || width < kMinSide ||
        height < kMinSide || width > kMaxSide ||
        height > kMaxSide || (width & 1) || (height & 1) || threads > kMaxThreads)
        return;
    d.width = width;
    d.height = height;
    d.type = type;
    d.threads = threads == 0 ? 1 : threads;
    d.rgba.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * (type == OUT_VIDEO_I420 ? 3 : 8) / 2]);
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    d.valid = d.frame && d.packet && d.rgba && d.openCodec();
}

FFMpegH264Decoder::~FFMpegH264Decoder() {
    Impl& d = *impl_;
    d.closeCodec();
    sws_freeContext(d.sws);
    av_frame_free(&d.frame);
    av_packet_free(&d.packet);
}

bool FFMpegH264Decoder::IsValid() const { return impl_->valid; }

bool FFMpegH264Decoder::SetConfig(const uint8_t* config, size_t len) {
    Impl& d = *impl_;
    if (!d.frame || !d.packet || !d.rgba) return false;
    if ((!config && len) || len > kMaxConfigBytes) return false;
    d.config.assign(config, config + len);
    d.valid = d.openCodec();
    return d.valid;
}

bool FFMpegH264Decoder::Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_VideoRender* sink) {
    Impl& d = *impl_;
    if (!d.valid || !data || len == 0 || len > kMaxUnitBytes) return false;
    d.unitUs = MonotonicMicros();
    d.unitBytes = len;
    return FeedUnit(d.ctx, d.packet, d.frame, d.input, data, len, ptsUs,
                    [&d, sink] { return d.deliver(sink); });
}

void FFMpegH264Decoder::Flush() {
    if (impl_->ctx) avcodec_flush_buffers(impl_->ctx);
}

}  // namespace Ostrel
