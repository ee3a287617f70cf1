/*
 * Turns raw pictures and sound into one FLV stream sent over RTMP. open() sets up both encoders,
 * the muxer and the connection. pushVideo() and pushAudio() encode, and what the encoders hand
 * back goes through write(), which puts it on the stream's clock. A failed write latches failed_,
 * after which pushes return false until close() and open() start afresh.
 */
#include "RtmpPublisher.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace sim {

bool flvAudioMs(int64_t pts, int64_t duration, int sampleRate, int64_t* ms) {
    // At 44100 Hz a packet with pts 1024 gives (1024000 + 22050) / 44100 = 23 ms. One with pts
    // -1024 and duration 1024 ends at 0 and is refused, leaving *ms untouched.
    if (sampleRate <= 0 || pts + duration <= 0) return false;
    // A packet that starts before sample 0 (only the first real one can) is placed at 0.
    *ms = pts <= 0 ? 0 : (pts * 1000 + sampleRate / 2) / sampleRate;  // nearest, as the pictures' are
    return true;
}

RtmpPublisher::~RtmpPublisher() { close(); }

// The order matters: the trailer goes out through pb, and freeing the context also frees the
// streams vs_ and as_ point to. bytes_ is not reset, so it counts on across reconnects.
void RtmpPublisher::close() {
    if (oc_) {
        // A trailer needs a written header: after a failed open the muxer has none to close.
        if (headerWritten_ && !failed_) av_write_trailer(oc_);
        if (oc_->pb) avio_closep(&oc_->pb);
        avformat_free_context(oc_);
    }
    oc_ = nullptr;
    vs_ = as_ = nullptr;
    video_.close();
    audio_.close();
    failed_ = false;
    headerWritten_ = false;
}

bool RtmpPublisher::open(const std::string& url, int width, int height, int fps, int videoKbps, int sampleRate,
                         std::string* error, int srcWidth, int srcHeight) {
    close();
    fps_ = fps;
    sampleRate_ = sampleRate;
    VideoEncoder::Settings vs;
    vs.width = width;
    vs.height = height;
    vs.srcWidth = srcWidth;
    vs.srcHeight = srcHeight;
    vs.fps = fps;
    vs.kbps = videoKbps;
    vs.gop = fps;  // 1 s: nginx keeps no picture for newcomers, so they wait at most a second
    vs.threads = 4;
    vs.globalHeader = true;
    // The encoders open first because the streams below copy their parameters, which the FLV
    // header needs.
    if (!video_.open(vs, error) || !audio_.open(sampleRate, 96, true, error)) return false;
    if (avformat_alloc_output_context2(&oc_, nullptr, "flv", url.c_str()) < 0 || !oc_) {
        *error = "cannot create the FLV muxer";
        return false;
    }
    vs_ = avformat_new_stream(oc_, nullptr);
    as_ = avformat_new_stream(oc_, nullptr);
    if (!vs_ || !as_ || avcodec_parameters_from_context(vs_->codecpar, video_.context()) < 0 ||
        avcodec_parameters_from_context(as_->codecpar, audio_.context()) < 0) {
        *error = "cannot set up the streams";
        close();
        return false;
    }
    vs_->time_base = AVRational{1, 1000};
    as_->time_base = AVRational{1, 1000};
    AVDictionary* opts = nullptr;
    // In microseconds: a stalled read or write gives up after 3 s.
    av_dict_set(&opts, "rw_timeout", "3000000", 0);
    av_dict_set(&opts, "tcp_nodelay", "1", 0);
    int rc = avio_open2(&oc_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        *error = "cannot connect to " + url;
        close();
        return false;
    }
    oc_->flush_packets = 1;
    if (avformat_write_header(oc_, nullptr) < 0) {
        *error = "the RTMP server refused the stream header";
        failed_ = true;
        close();
        return false;
    }
    headerWritten_ = true;
    return true;
}

// Timestamps come in units of 1/tbDen s and are rescaled to the stream's time base: at 30 fps,
// picture 45 lands at 1500 ms.
bool RtmpPublisher::write(AVStream* st, const EncodedPacket& p, int64_t tbDen) {
    if (failed_ || !oc_) return false;
    AVPacket* pkt = av_packet_alloc();
    // The packet only borrows the encoder's bytes: with no buffer reference set, av_packet_free()
    // frees the packet but not the data.
    pkt->data = const_cast<uint8_t*>(p.data);
    pkt->size = p.size;
    pkt->stream_index = st->index;
    pkt->pts = av_rescale_q(p.pts, AVRational{1, static_cast<int>(tbDen)}, st->time_base);
    pkt->dts = av_rescale_q(p.dts, AVRational{1, static_cast<int>(tbDen)}, st->time_base);
    if (p.key) pkt->flags |= AV_PKT_FLAG_KEY;
    // Written at once, not interleaved: interleaving behind the AAC delay costs about 50 ms.
    int rc = av_write_frame(oc_, pkt);
    av_packet_free(&pkt);
    if (rc < 0) {
        failed_ = true;
        return false;
    }
    bytes_ += p.size;
    return true;
}

bool RtmpPublisher::pushVideo(const uint8_t* rgba, int64_t frameIndex) {
    if (failed_ || !oc_) return false;
    bool ok = true;
    // If the encoder hands back no packet, ok stays true, so true does not mean that something was
    // sent.
    video_.encode(rgba, frameIndex, [&](const EncodedPacket& p) { ok = write(vs_, p, fps_) && ok; });
    return ok && !failed_;
}

bool RtmpPublisher::pushAudio(const int16_t* pcm, int frames) {
    if (failed_ || !oc_) return false;
    bool ok = true;
    audio_.encode(pcm, frames, [&](const EncodedPacket& p) {
        int64_t ms = 0;
        // A skipped priming packet leaves ok as it was, since it is not a failure.
        if (!flvAudioMs(p.pts, audio_.frameSize(), sampleRate_, &ms)) return;
        EncodedPacket onClock = p;
        onClock.pts = onClock.dts = ms;
        ok = write(as_, onClock, 1000) && ok;
    });
    return ok && !failed_;
}

}  // namespace sim
