/*
 * Turns raw pictures and PCM samples into H.264 and AAC packets through libavcodec and hands them
 * to a caller's sink. An encoder does nothing until it is opened; opening first closes, so it can
 * be repeated, and a failed open leaves the encoder closed. Pictures pass from RGBA through
 * swscale into one reused YUV frame and then to the codec, while sound gathers in a buffer until a
 * whole codec frame is there. Bitrate and key-frame requests wait in atomics until the next
 * picture is encoded.
 */
#include "Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// Hands every packet the encoder has ready to the sink. With allKey every packet counts as a key
// packet (audio frames decode on their own); otherwise the encoder's flag says.
void drainPackets(AVCodecContext* ctx, AVPacket* pkt, bool allKey, const PacketSink& sink) {
    // Ends on any non-zero result: normally the codec wants more input, but an error ends the loop
    // the same way.
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        EncodedPacket p;
        // Borrowed, not copied: the unref below may free the bytes, so a sink that keeps them must
        // copy them before it returns.
        p.data = pkt->data;
        p.size = pkt->size;
        p.pts = pkt->pts;
        p.dts = pkt->dts;
        p.key = allKey || (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        sink(p);
        av_packet_unref(pkt);
    }
}

}  // namespace

VideoEncoder::~VideoEncoder() { close(); }

// The FFmpeg free calls used here take the pointer's address and null it, which makes a second
// close harmless; sws_freeContext does not, hence the explicit reset. A waiting bitrate or
// key-frame request survives and applies to the first picture after the next open.
void VideoEncoder::close() {
    if (sws_) sws_freeContext(sws_);
    sws_ = nullptr;
    av_frame_free(&src_);
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&ctx_);
}

bool VideoEncoder::open(const Settings& settings, std::string* error) {
    close();
    s_ = settings;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        *error = "libx264 is not available";
        return false;
    }
    ctx_ = avcodec_alloc_context3(codec);
    ctx_->width = s_.width;
    ctx_->height = s_.height;
    // One tick is one frame, so encode can use the frame index directly as the timestamp.
    ctx_->time_base = AVRational{1, s_.fps};
    ctx_->framerate = AVRational{s_.fps, 1};
    ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx_->gop_size = s_.gop;
    ctx_->max_b_frames = 0;
    ctx_->thread_count = s_.threads;
    // Widened before multiplying so that a large rate does not overflow int. 2048 kbps gives
    // 2,048,000 bit/s and a buffer of 1,024,000 bits.
    ctx_->bit_rate = int64_t(s_.kbps) * 1000;
    ctx_->rc_max_rate = ctx_->bit_rate;
    ctx_->rc_buffer_size = static_cast<int>(ctx_->bit_rate / 2);  // half a second of VBV
    if (s_.globalHeader) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(ctx_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
    av_opt_set_int(ctx_->priv_data, "forced-idr", 1, 0);
    // Key frames only where asked or at the GOP; no scene-cut surprises in the stream.
    av_opt_set(ctx_->priv_data, "x264-params", "scenecut=0", 0);
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
        *error = "cannot open the H.264 encoder";
        close();
        return false;
    }
    currentKbps_ = s_.kbps;
    frame_ = av_frame_alloc();
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = s_.width;
    frame_->height = s_.height;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        *error = "out of memory";
        close();
        return false;
    }
    pkt_ = av_packet_alloc();
    // RGBA -> YUV took more than half of a frame's encode on one thread (2.4 of 4.1 ms at 720p);
    // the conversion runs in horizontal slices on as many threads as the encoder has.
    sws_ = sws_alloc_context();
    src_ = av_frame_alloc();
    if (!sws_ || !src_) {
        *error = "out of memory";
        close();
        return false;
    }
    // No source size means no scaling. The size is written back to s_ because encode derives the
    // stride and the source frame's height from it.
    if (s_.srcWidth <= 0 || s_.srcHeight <= 0) {
        s_.srcWidth = s_.width;
        s_.srcHeight = s_.height;
    }
    // The context is configured through options, which have to be in place before sws_init_context
    // reads them.
    av_opt_set_int(sws_, "srcw", s_.srcWidth, 0);
    av_opt_set_int(sws_, "srch", s_.srcHeight, 0);
    av_opt_set_int(sws_, "src_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(sws_, "dstw", s_.width, 0);
    av_opt_set_int(sws_, "dsth", s_.height, 0);
    av_opt_set_int(sws_, "dst_format", AV_PIX_FMT_YUV420P, 0);
    // A scaled stream (the control's size change) is averaged down; the usual one is a plain copy.
    const bool scaled = s_.srcWidth != s_.width || s_.srcHeight != s_.height;
    av_opt_set_int(sws_, "sws_flags", scaled ? SWS_AREA : SWS_POINT, 0);
    av_opt_set_int(sws_, "threads", std::max(1, s_.threads), 0);
    if (sws_init_context(sws_, nullptr, nullptr) < 0) {
        *error = "cannot set up the RGBA to YUV conversion";
        close();
        return false;
    }
    return true;
}

bool VideoEncoder::encode(const uint8_t* rgba, int64_t frameIndex, const PacketSink& sink) {
    if (!ctx_) return false;
    // Reads and clears the request in one step, so a rate stored by another thread meanwhile is
    // kept for the next frame. Of several calls between two frames only the last counts; 0 means
    // no request.
    int kbps = pendingKbps_.exchange(0);
    if (kbps > 0 && kbps != currentKbps_) {
        // libx264 re-targets its rate control when these change between frames.
        ctx_->bit_rate = int64_t(kbps) * 1000;
        ctx_->rc_max_rate = ctx_->bit_rate;
        ctx_->rc_buffer_size = static_cast<int>(ctx_->bit_rate / 2);
        currentKbps_ = kbps;
    }
    // The encoder may still hold a reference to the last picture's buffer; this provides a fresh
    // one in that case, so the conversion never overwrites a picture in use.
    if (av_frame_make_writable(frame_) < 0) return false;
    // The caller's picture, lent to the conversion for this call: a buffer that frees nothing, so
    // that the frame API takes a reference instead of copying it.
    const int stride = s_.srcWidth * 4;
    src_->format = AV_PIX_FMT_RGBA;
    src_->width = s_.srcWidth;
    src_->height = s_.srcHeight;
    src_->data[0] = const_cast<uint8_t*>(rgba);
    src_->linesize[0] = stride;
    src_->buf[0] = av_buffer_create(src_->data[0], static_cast<size_t>(stride) * s_.srcHeight,
                                    [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    const bool converted = src_->buf[0] && sws_scale_frame(sws_, frame_, src_) >= 0;
    // Runs before the result is checked, so the caller's pointer is let go on failure too. It also
    // resets the frame's fields, which is why format and size are set on each call.
    av_frame_unref(src_);
    if (!converted) return false;
    frame_->pts = frameIndex;
    // Taken only after the conversion has succeeded; a failed conversion leaves the request
    // standing for the next picture.
    bool key = keyRequested_.exchange(false);
    frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx_, frame_) < 0) return false;
    drainPackets(ctx_, pkt_, false, sink);
    return true;
}

AudioEncoder::~AudioEncoder() { close(); }

// Samples short of a whole frame are dropped, and timestamps start again from 0 after the next
// open.
void AudioEncoder::close() {
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&ctx_);
    pending_.clear();
    nextPts_ = 0;
}

bool AudioEncoder::open(int sampleRate, int kbps, bool globalHeader, std::string* error) {
    close();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        *error = "no AAC encoder";
        return false;
    }
    ctx_ = avcodec_alloc_context3(codec);
    ctx_->sample_rate = sampleRate;
    ctx_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx_->ch_layout, 2);
    ctx_->bit_rate = int64_t(kbps) * 1000;
    ctx_->time_base = AVRational{1, sampleRate};
    if (globalHeader) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
        *error = "cannot open the AAC encoder";
        close();
        return false;
    }
    frame_ = av_frame_alloc();
    frame_->format = AV_SAMPLE_FMT_FLTP;
    // The codec sets frame_size while it opens, so this frame can only be sized after
    // avcodec_open2.
    frame_->nb_samples = ctx_->frame_size;
    frame_->sample_rate = sampleRate;
    av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) < 0) {
        *error = "out of memory";
        close();
        return false;
    }
    pkt_ = av_packet_alloc();
    return true;
}

int AudioEncoder::frameSize() const { return ctx_ ? ctx_->frame_size : 1024; }

// Appends the input to pending_ and cuts whole codec frames from its front. With a frame size of
// 1024, 1500 waiting samples per channel give one frame and leave 476 for the next call.
bool AudioEncoder::encode(const int16_t* pcm, int frames, const PacketSink& sink) {
    if (!ctx_) return false;
    pending_.insert(pending_.end(), pcm, pcm + size_t(frames) * 2);
    const int n = ctx_->frame_size;
    // A read position in int16 values, both channels counted; the consumed part is erased once
    // after the loop instead of after each frame.
    size_t used = 0;
    while (pending_.size() - used >= size_t(n) * 2) {
        if (av_frame_make_writable(frame_) < 0) return false;
        float* l = reinterpret_cast<float*>(frame_->data[0]);
        float* r = reinterpret_cast<float*>(frame_->data[1]);
        for (int i = 0; i < n; ++i) {
            // The codec takes planar floats, so the interleaved pairs are split over two planes.
            // Dividing by 32768 maps -32768 to -1.0 and keeps 32767 just below 1.0.
            l[i] = pending_[used + 2 * i] / 32768.f;
            r[i] = pending_[used + 2 * i + 1] / 32768.f;
        }
        used += size_t(n) * 2;
        // Time is counted in samples, matching the 1/sampleRate time base: 0, 1024, 2048 and so on
        // for 1024-sample frames.
        frame_->pts = nextPts_;
        nextPts_ += n;
        if (avcodec_send_frame(ctx_, frame_) < 0) return false;
        drainPackets(ctx_, pkt_, true, sink);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

std::vector<uint8_t> adtsWrap(const uint8_t* data, int size, int sampleRate, int channels) {
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    // The header stores the rate as an index into this table; a rate that is not listed is marked
    // as index 4, 44100.
    int idx = 4;
    for (int i = 0; i < 13; ++i)
        if (rates[i] == sampleRate) idx = i;
    int len = size + 7;
    std::vector<uint8_t> out(static_cast<size_t>(len));
    out[0] = 0xff;
    out[1] = 0xf1;  // MPEG-4, no CRC
    // The channel count straddles this byte and the next. For 48000 Hz stereo the index is 3,
    // giving 0x4c here and 0x80 in the next byte for a short packet.
    out[2] = static_cast<uint8_t>((1 << 6) | (idx << 2) | (channels >> 2));  // AAC LC
    // The length covers header and payload and is spread over three bytes. A 300-byte packet has
    // length 307: 0 in the low bits here, 38 in the next byte, and the last three bits (3) at the
    // top of out[5], which becomes 0x7f.
    out[3] = static_cast<uint8_t>(((channels & 3) << 6) | (len >> 11));
    out[4] = static_cast<uint8_t>((len >> 3) & 0xff);
    out[5] = static_cast<uint8_t>(((len & 7) << 5) | 0x1f);
    out[6] = 0xfc;
    std::memcpy(out.data() + 7, data, static_cast<size_t>(size));
    return out;
}

}  // namespace sim
