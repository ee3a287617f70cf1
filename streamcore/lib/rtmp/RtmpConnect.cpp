#include "RtmpConnect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace Ostrel {

namespace {

constexpr size_t kMaxUrlBytes = 2048;
constexpr int kMaxTimeoutMs = 60000;
constexpr int kMaxGracefulStopMs = 2000;
// Once the first media stream is known, wait this much longer at start for the other one, which
// usually comes in the same burst; a stream showing up later is still picked up by the reader.
constexpr int64_t kSecondStreamGraceUs = 100 * 1000;
// The grace ends this long before the start time-out rather than let the time-out interrupt a read
// halfway through an RTMP packet.
constexpr int64_t kStartReadMarginUs = 200 * 1000;
// Start gives up on a reader stuck where no interrupt reaches (host-name lookup) this long after
// the time-out, and abandons it.
constexpr int64_t kAbandonMarginUs = 500 * 1000;
// No packet for this long: the sinks are told delivery is suspended.
constexpr int64_t kStallUs = 1000 * 1000;
constexpr int kMaxPacketBytes = 16 * 1024 * 1024;
constexpr int kMaxConfigBytes = 64 * 1024;
constexpr AVRational kMicroseconds{1, 1000000};

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool validUrl(const std::string& url) {
    if (url.size() < 8 || url.size() > kMaxUrlBytes || url.compare(0, 7, "rtmp://") != 0) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

// Stream configuration as last seen by the reader, with a serial so that each attached decoder is
// (re)configured exactly once per change.
struct CodecConfig {
    std::vector<uint8_t> bytes;
    unsigned serial = 0;  // 0: no configuration seen yet
};

// What is attached, shared by the connection and its reader threads. The reader holds the mutex
// around every call into a decoder, sink or notify, so a ResetDevices (or Stop) that returned has
// no call left in flight; `generation` names the one session allowed to deliver.
struct Devices {
    std::mutex mutex;
    I_AudioPlayer* audioSink = nullptr;      // mutex
    I_VideoRender* videoSink = nullptr;      // mutex
    I_AudioDecoder* audioDecoder = nullptr;  // mutex
    I_VideoDecoder* videoDecoder = nullptr;  // mutex
    unsigned audioConfigGiven = 0;           // mutex: serial of the config the audio decoder has
    unsigned videoConfigGiven = 0;           // mutex
    bool flushAudio = false;                 // mutex: flush before the next unit (new session)
    bool flushVideo = false;                 // mutex
    bool suspended = false;                  // mutex: sinks were told delivery stalled
    unsigned generation = 0;                 // mutex
    // The thread inside a delivery (holding mutex), so that a ResetDevices from within does not
    // lock again.
    std::atomic<std::thread::id> deliveringThread{};
};

// Holds the device mutex for one delivery of session `generation`; ok() is false when that
// session may no longer deliver.
class DeliveryLock {
public:
    DeliveryLock(Devices& devices, unsigned generation) : devices_(devices), lock_(devices.mutex) {
        ok_ = devices.generation == generation;
        devices.deliveringThread = std::this_thread::get_id();
    }
    ~DeliveryLock() { devices_.deliveringThread = std::thread::id(); }
    bool ok() const { return ok_; }

private:
    Devices& devices_;
    std::lock_guard<std::mutex> lock_;
    bool ok_ = false;
};

// One Start: shared by the connection and its reader thread, so that a reader abandoned by Start
// never touches freed memory.
struct Session {
    enum class Phase { Opening, Reading, Closing };
    enum class StartState { Pending, Ready, Failed };

    // Set by Start before the reader starts, read-only afterwards.
    std::shared_ptr<Devices> devices;
    unsigned generation = 0;
    std::string url;
    I_Notify* notify = nullptr;
    int64_t readTimeoutUs = 0;
    int64_t openDeadlineUs = 0;

    // Read by the interrupt callback on the reader thread, written by Stop.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{false};
    std::atomic<Phase> phase{Phase::Opening};
    std::atomic<int64_t> closeDeadlineUs{0};
    std::atomic<int64_t> lastPacketUs{0};
    std::atomic<bool> idleExpired{false};

    std::mutex startMutex;
    std::condition_variable startCv;
    StartState startState = StartState::Pending;  // startMutex

    // Reader thread only.
    CodecConfig audioConfig, videoConfig;

    static int interruptCallback(void* opaque);
    static void run(std::shared_ptr<Session> self);
    void finishStart(StartState state);
    bool waitForMedia(AVFormatContext* fmt, AVPacket* pkt);
    void deliver(AVFormatContext* fmt, AVPacket* pkt);
    void setSuspended(bool value);
    void postEnded(int32_t reason);
};

void noteConfig(CodecConfig& config, const AVStream* st, const AVPacket* pkt) {
    // A changed sequence header comes as side data of the next packet only; the stream's parameters
    // keep the first one for good. So they count only while nothing is known yet: taken again
    // after a change (a next publisher at another picture size), they would put the old header
    // back one packet later, and the decoder would read the new pictures with it.
    size_t size = 0;
    const uint8_t* bytes = av_packet_get_side_data(pkt, AV_PKT_DATA_NEW_EXTRADATA, &size);
    if (!bytes) {
        if (config.serial != 0) return;
        bytes = st->codecpar->extradata;
        size = st->codecpar->extradata_size > 0 ? static_cast<size_t>(st->codecpar->extradata_size) : 0;
    }
    if (!bytes || size == 0 || size > static_cast<size_t>(kMaxConfigBytes)) return;
    if (config.serial != 0 && config.bytes.size() == size && std::memcmp(config.bytes.data(), bytes, size) == 0) return;
    config.bytes.assign(bytes, bytes + size);
    ++config.serial;
}

int Session::interruptCallback(void* opaque) {
    Session* self = static_cast<Session*>(opaque);
    const int64_t now = nowUs();
    switch (self->phase.load()) {
    case Phase::Opening:
        return self->stopRequested.load() || now > self->openDeadlineUs;
    case Phase::Reading: {
        if (self->stopRequested.load()) return 1;
        const int64_t quiet = now - self->lastPacketUs.load();
        if (quiet > self->readTimeoutUs) {
            self->idleExpired = true;
            return 1;
        }
        if (quiet > kStallUs) self->setSuspended(true);
        return 0;
    }
    case Phase::Closing:
        return now > self->closeDeadlineUs.load();
    }
    return 1;
}

void Session::setSuspended(bool value) {
    DeliveryLock lock(*devices, generation);
    if (!lock.ok() || devices->suspended == value) return;
    devices->suspended = value;
    if (value) {
        if (devices->audioSink) devices->audioSink->SuspendPlayAudio();
        if (devices->videoSink) devices->videoSink->SuspendRenderVideo();
    } else {
        if (devices->audioSink) devices->audioSink->ResumePlayAudio();
        if (devices->videoSink) devices->videoSink->ResumeRenderVideo();
    }
}

void Session::postEnded(int32_t reason) {
    setSuspended(true);
    DeliveryLock lock(*devices, generation);
    if (lock.ok() && notify) notify->OnPostMessage(RtmpConnect::RTMP_MSG_ENDED, &reason);
}

void Session::finishStart(StartState state) {
    std::lock_guard<std::mutex> lock(startMutex);
    startState = state;
    startCv.notify_all();
}

void Session::deliver(AVFormatContext* fmt, AVPacket* pkt) {
    if (pkt->stream_index < 0 || static_cast<unsigned>(pkt->stream_index) >= fmt->nb_streams) return;
    if (pkt->size <= 0 || pkt->size > kMaxPacketBytes) return;
    const AVStream* st = fmt->streams[pkt->stream_index];
    const AVMediaType type = st->codecpar->codec_type;
    const AVCodecID codec = st->codecpar->codec_id;
    const bool isAudio = type == AVMEDIA_TYPE_AUDIO && codec == AV_CODEC_ID_AAC;
    const bool isVideo = type == AVMEDIA_TYPE_VIDEO && codec == AV_CODEC_ID_H264;
    if (!isAudio && !isVideo) return;  // FLV's other codecs have no decoder here
    CodecConfig& config = isAudio ? audioConfig : videoConfig;
    noteConfig(config, st, pkt);
    const int64_t pts = pkt->pts == AV_NOPTS_VALUE ? INT64_MIN : av_rescale_q(pkt->pts, st->time_base, kMicroseconds);

    DeliveryLock lock(*devices, generation);
    if (!lock.ok()) return;
    Devices& d = *devices;
    if (isAudio && d.audioDecoder) {
        if (d.flushAudio) d.audioDecoder->Flush();
        d.flushAudio = false;
        if (config.serial != 0 && config.serial != d.audioConfigGiven) {
            d.audioDecoder->SetConfig(config.bytes.data(), config.bytes.size());
            d.audioConfigGiven = config.serial;
        }
        d.audioDecoder->Decode(pkt->data, static_cast<size_t>(pkt->size), pts, d.audioSink);
    } else if (isVideo && d.videoDecoder) {
        if (d.flushVideo) d.videoDecoder->Flush();
        d.flushVideo = false;
        if (config.serial != 0 && config.serial != d.videoConfigGiven) {
            d.videoDecoder->SetConfig(config.bytes.data(), config.bytes.size());
            d.videoConfigGiven = config.serial;
        }
        d.videoDecoder->Decode(pkt->data, static_cast<size_t>(pkt->size), pts, d.videoSink);
    }
}

// Reads until the first media stream is known, plus a short grace for the second; these packets
// are delivered as usual. False on error, stop or time-out.
bool Session::waitForMedia(AVFormatContext* fmt, AVPacket* pkt) {
    int64_t firstStreamUs = 0;
    for (;;) {
        if (av_read_frame(fmt, pkt) < 0) return false;
        deliver(fmt, pkt);
        av_packet_unref(pkt);
        bool audio = false, video = false;
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            audio |= fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
            video |= fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        }
        const int64_t now = nowUs();
        if ((audio || video) && firstStreamUs == 0) firstStreamUs = now;
        if (audio && video) return true;
        if (firstStreamUs != 0 && (now - firstStreamUs >= kSecondStreamGraceUs || now + kStartReadMarginUs >= openDeadlineUs))
            return true;
    }
}

void Session::run(std::shared_ptr<Session> self) {
    Session& s = *self;
    AVFormatContext* fmt = avformat_alloc_context();
    AVPacket* pkt = av_packet_alloc();
    bool opened = false;
    if (fmt && pkt) {
        fmt->interrupt_callback.callback = &Session::interruptCallback;
        fmt->interrupt_callback.opaque = &s;
        // Name the demuxer (no format probing) and read no stream info: probing for a fixed amount of
        // data or time delays the first frame and can end before the video stream shows up.
        const AVInputFormat* flv = av_find_input_format("flv");
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "tcp_nodelay", "1", 0);
        av_dict_set(&opts, "rtmp_live", "live", 0);
        opened = flv && avformat_open_input(&fmt, s.url.c_str(), flv, &opts) == 0;  // frees fmt on failure
        av_dict_free(&opts);
    }

    int32_t endReason = 0;
    if (!opened || !s.waitForMedia(fmt, pkt)) {
        s.finishStart(StartState::Failed);
    } else {
        s.lastPacketUs = nowUs();
        s.phase = Phase::Reading;
        s.running = true;
        s.finishStart(StartState::Ready);
        for (;;) {
            const int ret = av_read_frame(fmt, pkt);
            if (ret < 0) {
                if (!s.stopRequested.load())
                    endReason = s.idleExpired.load() ? RtmpConnect::RTMP_END_IDLE_TIMEOUT
                                : ret == AVERROR_EOF ? RtmpConnect::RTMP_END_EOF
                                                     : RtmpConnect::RTMP_END_READ_ERROR;
                break;
            }
            s.lastPacketUs = nowUs();
            s.setSuspended(false);
            s.deliver(fmt, pkt);
            av_packet_unref(pkt);
        }
        s.running = false;
    }
    if (!s.stopRequested.load()) s.closeDeadlineUs = nowUs() + kMaxGracefulStopMs * int64_t(1000);
    s.phase = Phase::Closing;
    if (opened) avformat_close_input(&fmt);
    avformat_free_context(fmt);  // null after a close or a failed open
    av_packet_free(&pkt);
    if (endReason != 0) s.postEnded(endReason);
}

}  // namespace

struct RtmpConnect::Impl {
    std::mutex lifecycleMutex;  // serialises Start, Stop and destruction
    std::shared_ptr<Devices> devices = std::make_shared<Devices>();  // set once, guarded inside
    std::shared_ptr<Session> session;  // lifecycleMutex; the last started session
    std::thread reader;                // lifecycleMutex
    // The last started session again, read without lifecycleMutex (std::atomic_load/store) so that
    // Stop can cut short a Start in progress.
    std::shared_ptr<Session> current;
    unsigned nextGeneration = 1;       // lifecycleMutex

    void endSession(bool abandon);
};

// Joins (or abandons) the reader and makes sure its session can no longer deliver.
void RtmpConnect::Impl::endSession(bool abandon) {
    if (reader.joinable()) {
        if (abandon)
            reader.detach();
        else
            reader.join();
    }
    {
        std::lock_guard<std::mutex> lock(devices->mutex);
        ++devices->generation;
    }
    std::atomic_store(&current, std::shared_ptr<Session>());
    session.reset();
}

RtmpConnect::RtmpConnect() : impl_(new Impl) {}

RtmpConnect::~RtmpConnect() { Stop(false, 0); }

int RtmpConnect::Start(Description desc, I_Notify* notify, int timeoutMs) {
    Impl& d = *impl_;
    if (d.devices->deliveringThread.load() == std::this_thread::get_id()) return 0;  // from inside a callback
    std::lock_guard<std::mutex> lifecycle(d.lifecycleMutex);
    if (d.session) {
        if (d.session->running.load()) return 0;
        d.endSession(false);  // the previous session ended by itself
    }
    if (!validUrl(desc.url) || timeoutMs < 1 || timeoutMs > kMaxTimeoutMs || desc.readTimeoutMs < 1) return 0;

    auto s = std::make_shared<Session>();
    s->devices = d.devices;
    s->generation = d.nextGeneration++;
    s->url = desc.url;
    s->notify = notify;
    s->readTimeoutUs = static_cast<int64_t>(desc.readTimeoutMs) * 1000;
    s->openDeadlineUs = nowUs() + static_cast<int64_t>(timeoutMs) * 1000;
    {
        std::lock_guard<std::mutex> lock(d.devices->mutex);
        d.devices->generation = s->generation;
        d.devices->flushAudio = d.devices->flushVideo = true;
        d.devices->audioConfigGiven = d.devices->videoConfigGiven = 0;
        d.devices->suspended = false;
    }
    d.session = s;
    std::atomic_store(&d.current, s);
    d.reader = std::thread(&Session::run, s);

    bool ready = false, stuck = false;
    {
        std::unique_lock<std::mutex> lock(s->startMutex);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) +
                           std::chrono::microseconds(kAbandonMarginUs);
        const bool decided = s->startCv.wait_until(lock, limit, [&] { return s->startState != Session::StartState::Pending; });
        ready = decided && s->startState == Session::StartState::Ready;
        stuck = !decided;
    }
    if (!ready) {
        // A reader that did not answer in time is stuck outside libavformat's interrupt (host-name
        // lookup): leave it to finish on its own; its generation can no longer deliver.
        s->stopRequested = true;
        d.endSession(stuck);
        return 0;
    }
    return 1;
}

int RtmpConnect::Stop(bool graceful, int timeoutMs) {
    Impl& d = *impl_;
    const int64_t graceUs =
        graceful ? static_cast<int64_t>(std::min(std::max(timeoutMs, 0), kMaxGracefulStopMs)) * 1000 : 0;
    if (d.devices->deliveringThread.load() == std::this_thread::get_id()) {
        // From inside a callback the reader cannot be joined; it ends once the callback returns.
        if (auto s = std::atomic_load(&d.current)) s->stopRequested = true;
        return 0;
    }
    if (auto s = std::atomic_load(&d.current)) {
        // Before the lock: also cuts short a Start in progress on another thread.
        s->closeDeadlineUs = nowUs() + graceUs;
        s->stopRequested = true;
    }
    std::lock_guard<std::mutex> lifecycle(d.lifecycleMutex);
    if (!d.session) return 0;
    const bool wasRunning = d.session->running.load();
    d.session->closeDeadlineUs = nowUs() + graceUs;
    d.session->stopRequested = true;
    d.endSession(false);
    return wasRunning ? 1 : 0;
}

bool RtmpConnect::IsRunning() const {
    auto s = std::atomic_load(&impl_->current);
    return s && s->running.load();
}

namespace {

template <typename T>
int resetSlot(Devices& devices, T*& slot, T* object, int action, unsigned* configGiven) {
    if (!object || (action != RtmpConnect::ATTACH && action != RtmpConnect::DETACH)) return -1;
    std::unique_lock<std::mutex> lock(devices.mutex, std::defer_lock);
    if (devices.deliveringThread.load() != std::this_thread::get_id()) lock.lock();  // else held already
    if (action == RtmpConnect::ATTACH) {
        if (slot != object && configGiven) *configGiven = 0;
        slot = object;
    } else if (slot == object) {
        slot = nullptr;
    }
    return 0;
}

}  // namespace

int RtmpConnect::ResetDevices(I_AudioPlayer* player, int action) {
    Devices& d = *impl_->devices;
    return resetSlot(d, d.audioSink, player, action, nullptr);
}

int RtmpConnect::ResetDevices(I_VideoRender* render, int action) {
    Devices& d = *impl_->devices;
    return resetSlot(d, d.videoSink, render, action, nullptr);
}

int RtmpConnect::ResetDevices(I_AudioDecoder* decoder, int action) {
    Devices& d = *impl_->devices;
    return resetSlot(d, d.audioDecoder, decoder, action, &d.audioConfigGiven);
}

int RtmpConnect::ResetDevices(I_VideoDecoder* decoder, int action) {
    Devices& d = *impl_->devices;
    return resetSlot(d, d.videoDecoder, decoder, action, &d.videoConfigGiven);
}

}  // namespace Ostrel
