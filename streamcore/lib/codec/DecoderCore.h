// What our FFmpeg decoders do alike: open a decoder context with the stream's configuration, and
// feed one unit and hand every frame it yields to the decoder's own conversion. What differs
// (codec, context tuning, conversion and sink) stays with each decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "codec/PacketBuffer.h"

namespace Ostrel {

// Allocates *ctx for the codec (the caller frees it, also after a failure), lets tune adjust it,
// attaches config as extradata and opens it. Timestamps are in microseconds.
template <typename Tune>
bool OpenDecoderContext(AVCodecID id, const std::vector<uint8_t>& config, AVCodecContext** ctx,
                        Tune&& tune) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return false;
    *ctx = avcodec_alloc_context3(codec);
    AVCodecContext* c = *ctx;
    if (!c) return false;
    tune(c);
    c->pkt_timebase = AVRational{1, 1000000};
    if (!config.empty()) {
        c->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) return false;
        std::memcpy(c->extradata, config.data(), config.size());
        c->extradata_size = static_cast<int>(config.size());
    }
    return avcodec_open2(c, codec, nullptr) == 0;
}

// Sends one unit (copied into input's padded buffer) and drains the frames it completes, calling
// deliver() for each with the frame in `frame`. False when the unit was refused or a frame could
// not be decoded or delivered (a failed delivery does not stop the frames after it).
template <typename Deliver>
bool FeedUnit(AVCodecContext* ctx, AVPacket* packet, AVFrame* frame, PacketBuffer& input,
              const uint8_t* data, size_t len, int64_t ptsUs, Deliver&& deliver) {
    if (!input.fill(*packet, data, len)) return false;
    packet->pts = ptsUs;
    packet->dts = AV_NOPTS_VALUE;
    int ret = avcodec_send_packet(ctx, packet);
    if (ret < 0 && ret != AVERROR(EAGAIN)) return false;
    bool ok = true;
    for (;;) {
        ret = avcodec_receive_frame(ctx, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            ok = false;
            break;
        }
        if (!deliver()) ok = false;
        av_frame_unref(frame);
    }
    return ok;
}

}  // namespace Ostrel
