#include "GsConnect.h"

#include <asio.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "gs/DelayStats.h"
#include "gs/FrameOrder.h"
#include "gs/GsCodec.h"
#include "gs/MediaWorker.h"
#include "gs/UdpMediaPath.h"
#include "net/ClientLink.h"

namespace Ostrel {

namespace {
constexpr size_t kClientQueueLimit = 1024 * 1024;
constexpr size_t kVideoQueue = 8;
constexpr size_t kAudioQueue = 32;
constexpr int kTickMs = 25;
constexpr uint64_t kKeyRequestEveryUs = 300000;
}  // namespace

// Teardown order (Stop): cut the notify off (waits for a call in flight), stop and join both media
// threads (no decoder or sink call after that), then the link's shutdown (net/ClientLink.h) drops
// the link, joins the network thread and frees the objects on it before their io_context.
struct GsConnect::Impl {
    std::mutex lifeMutex;  // serialises Start and Stop; guards the link's session, pingMs, idleMs
    int pingMs = 1000;     // lifeMutex
    int idleMs = 5000;     // lifeMutex
    net::ClientLink link;  // guards itself

    std::atomic<bool> running{false};
    std::atomic<bool> udpMode{false};
    std::atomic<bool> videoOn{true};
    std::atomic<int> statIntervalMs{3000};
    std::atomic<uint32_t> bitrateAsked{0};
    std::atomic<bool> decoderWantsKey{false};

    std::mutex videoDevMu;                   // held around every video decoder call
    I_VideoDecoder* videoDecoder = nullptr;  // videoDevMu
    I_VideoRender* videoRender = nullptr;    // videoDevMu
    std::mutex audioDevMu;                   // held around every audio decoder call
    I_AudioDecoder* audioDecoder = nullptr;  // audioDevMu
    I_AudioPlayer* audioPlayer = nullptr;    // audioDevMu
    gs::MediaWorker videoWorker{kVideoQueue};
    gs::MediaWorker audioWorker{kAudioQueue};

    // ---- network thread only ----
    std::unique_ptr<asio::steady_timer> pingTimer, tickTimer;
    std::unique_ptr<gs::UdpMediaPath> udp;  // the media path in UDP mode
    bool helloDone = false;
    bool endedByServer = false;
    uint64_t token = 0;
    gs::VideoOrder videoOrder;
    gs::AudioOrder audioOrder;
    uint64_t lastKeyRequestUs = 0;
    uint32_t padSeq = 0;
    // When each of the last pad states went out, by sequence number modulo the ring's size.
    static constexpr size_t kPadTimes = 256;
    struct PadTime {
        uint32_t seq = 0;
        uint64_t sentUs = 0;
    };
    mutable std::mutex padTimesMu;  // guards padTimes (network thread writes, any thread reads)
    PadTime padTimes[kPadTimes];
    void NotePadSent(uint32_t seq, uint64_t us) {
        std::lock_guard<std::mutex> lock(padTimesMu);
        padTimes[seq % kPadTimes] = {seq, us};
    }
    // statistics of the running period
    gs::DelayStats delay;
    uint64_t periodStartUs = 0;
    uint64_t videoBytes = 0;
    uint32_t videoFrames = 0, videoLost = 0, audioFrames = 0, audioLost = 0;
    uint32_t keyRequests = 0, rttMs = 0;

    void Deliver(MSG_DATA_TYPE type, const void* data) { link.Deliver(type, data); }

    void SendControl(std::vector<uint8_t> frame) {
        if (auto c = link.Conn()) c->Send(std::move(frame));
    }

    void RequestKeyFrame(uint64_t nowUs) {
        if (nowUs - lastKeyRequestUs < kKeyRequestEveryUs) return;
        lastKeyRequestUs = nowUs;
        ++keyRequests;
        SendControl(gs::EncodeInts(gs::kKeyframeRequest, {int32_t(videoOrder.LastId())}));
    }

    // restart: the reassembler started its order over at this frame (it may be behind the last).
    void OnVideoFrame(uint32_t id, bool key, bool restart, uint64_t captureUs, std::vector<uint8_t> data,
                      uint64_t nowUs) {
        const gs::VideoOrder::Verdict v = videoOrder.Offer(id, key, restart);
        if (v.counted) videoBytes += data.size();
        if (v.lost) {
            videoLost += v.lost;
            delay.AddLost(v.lost);
        }
        if (v.askKey) RequestKeyFrame(nowUs);
        if (!v.take) return;
        delay.AddFrame(captureUs, nowUs);
        gs::MediaItem item;
        item.data = std::move(data);
        item.ptsUs = int64_t(captureUs);
        item.captureUs = captureUs;
        item.key = key;
        if (videoWorker.Push(std::move(item))) {
            ++videoFrames;
            return;
        }
        // The decoder fell behind: what is queued depends on frames we now drop.
        const uint32_t dropped = uint32_t(videoWorker.Clear()) + 1;
        videoLost += dropped;
        delay.AddLost(dropped);
        videoOrder.NeedKey();
        RequestKeyFrame(nowUs);
    }

    void OnAudioFrame(uint32_t id, bool restart, uint64_t captureUs, std::vector<uint8_t> data) {
        const gs::AudioOrder::Verdict v = audioOrder.Offer(id, restart);
        audioLost += v.lost;
        if (!v.take) return;
        gs::MediaItem item;
        item.data = std::move(data);
        item.ptsUs = int64_t(captureUs);
        item.captureUs = captureUs;
        bool dropped = false;
        if (audioWorker.PushDroppingOldest(std::move(item), &dropped)) ++audioFrames;
        if (dropped) ++audioLost;
    }

    void EmitStatistics(uint64_t now) {
        gs_statistics_t s{};
        s.interval_ms = uint32_t((now - periodStartUs) / 1000);
        s.video_frames = videoFrames;
        s.video_lost = videoLost;
        s.audio_frames = audioFrames;
        s.audio_lost = audioLost;
        s.video_kbps = s.interval_ms ? uint32_t(videoBytes * 8 / s.interval_ms) : 0;
        s.rtt_ms = rttMs;
        const gs::UdpMediaPath::Counts dg = udp ? udp->TakeCounts() : gs::UdpMediaPath::Counts{};
        s.datagrams = dg.datagrams;
        s.datagrams_lost = dg.lost;
        const uint32_t q = delay.TakePeriod();
        s.network_quality = videoOn ? q : 0;
        s.keyframe_requests = keyRequests;
        s.bitrate_kbps = bitrateAsked;
        s.transport = udpMode ? 1 : 0;
        periodStartUs = now;
        videoBytes = 0;
        videoFrames = videoLost = audioFrames = audioLost = 0;
        keyRequests = 0;
        Deliver(GS_MSG_STATISTICS, &s);
    }

    void Tick() {
        tickTimer->expires_after(std::chrono::milliseconds(kTickMs));
        tickTimer->async_wait([this](const asio::error_code& ec) {
            if (ec) return;
            const uint64_t now = net::SteadyMicros();
            if (udpMode) udp->Tick(now);
            if (decoderWantsKey.exchange(false)) videoOrder.NeedKey();
            if (videoOrder.WaitingKey() && videoOrder.Started()) RequestKeyFrame(now);
            const int interval = statIntervalMs;
            if (running && interval > 0 && now - periodStartUs >= uint64_t(interval) * 1000)
                EmitStatistics(now);
            Tick();
        });
    }

    // The first ping goes out after one full interval. It carries this side's clock, from which
    // kPong computes the round trip.
    void SchedulePing(int intervalMs) {
        pingTimer->expires_after(std::chrono::milliseconds(intervalMs));
        pingTimer->async_wait([this, intervalMs](const asio::error_code& ec) {
            if (ec) return;
            SendControl(gs::EncodeU64(gs::kPing, net::SteadyMicros()));
            SchedulePing(intervalMs);
        });
    }

    void SessionOpen(int intervalMs) {
        periodStartUs = net::SteadyMicros();
        SchedulePing(intervalMs);
        running = true;
        link.Finish(1);
    }

    bool OnHelloAck(const uint8_t* p, size_t n, int intervalMs) {
        gs::HelloAck ack;
        if (!gs::DecodeHelloAck(p, n, &ack) || ack.result != gs::kAccepted) {
            link.Finish(0);
            return false;
        }
        helloDone = true;
        token = ack.token;
        if (!udpMode) {
            SessionOpen(intervalMs);
            return true;
        }
        // The media path: a UDP socket to the server's address and the port it named.
        auto c = link.Conn();
        asio::error_code ec;
        asio::ip::tcp::endpoint remote;
        if (c) remote = c->PeerEndpoint(ec);
        if (!c || ec || ack.udpPort == 0) return false;
        return udp->Open(asio::ip::udp::endpoint(remote.address(), ack.udpPort), token);
    }

    bool OnFrame(uint16_t type, const uint8_t* p, size_t n, int intervalMs) {
        if (!helloDone) return type == gs::kHelloAck && OnHelloAck(p, n, intervalMs);
        int32_t v[3];
        switch (type) {
            case gs::kUdpReady:
                if (!udpMode || !udp->MarkReady()) return false;
                SessionOpen(intervalMs);
                return true;
            case gs::kPong: {
                uint64_t t;
                if (!gs::DecodeU64(p, n, &t)) return false;
                rttMs = uint32_t((net::SteadyMicros() - t) / 1000);
                return true;
            }
            case gs::kRejected:
            case gs::kEnded:
                if (!gs::DecodeInts(p, n, v, 1)) return false;
                endedByServer = true;
                running = false;
                Deliver(type == gs::kRejected ? GS_MSG_REJECTED : GS_MSG_ENDED, &v[0]);
                return true;
            case gs::kCountdown: {
                if (!gs::DecodeInts(p, n, v, 3)) return false;
                const gs_countdown_t cd{v[0], v[1], v[2]};
                Deliver(GS_MSG_COUNTDOWN, &cd);
                return true;
            }
            case gs::kVideo:
            case gs::kAudio: {
                gs::MediaUnit u;
                if (!gs::DecodeMedia(p, n, &u)) return false;
                std::vector<uint8_t> data(u.data, u.data + u.len);
                if (type == gs::kVideo)
                    OnVideoFrame(u.frameId, u.key, false, u.captureUs, std::move(data), net::SteadyMicros());
                else
                    OnAudioFrame(u.frameId, false, u.captureUs, std::move(data));
                return true;
            }
            case gs::kServerBye:
                if (auto c = link.Conn()) c->Close();
                return true;
            default:
                return false;
        }
    }

    void OnClosed(net::CloseReason reason) {
        const bool wasRunning = running.exchange(false);
        if (pingTimer) pingTimer->cancel();
        if (tickTimer) tickTimer->cancel();
        if (udp) udp->Close();
        if (wasRunning && !endedByServer && reason != net::CloseReason::Local) {
            const bool broken =
                reason == net::CloseReason::Malformed || reason == net::CloseReason::Oversized;
            const int32_t why = broken ? GS_END_PROTOCOL_ERROR : GS_END_LINK_LOST;
            Deliver(GS_MSG_ENDED, &why);
        }
        link.Closed();
    }

    // Runs fn on the network thread; false when no session is running.
    template <typename F>
    bool Post(F&& fn) {
        return running && link.Post(std::forward<F>(fn));
    }

    int StopLocked(bool graceful, int timeoutMs);
};

GsConnect::GsConnect() : impl_(std::make_unique<Impl>()) {}

GsConnect::~GsConnect() {
    Stop(false, 0);
}

void GsConnect::SetKeepAlive(int pingIntervalMs, int idleTimeoutMs) {
    std::lock_guard<std::mutex> lock(impl_->lifeMutex);
    if (pingIntervalMs > 0) impl_->pingMs = pingIntervalMs;
    if (idleTimeoutMs > 0) impl_->idleMs = idleTimeoutMs;
}

bool GsConnect::IsRunning() const {
    return impl_->running.load();
}

int GsConnect::Start(Description desc, I_GsNotify* notify, int timeoutMs) {
    Impl& d = *impl_;
    if (d.link.OnThread()) return 0;
    std::lock_guard<std::mutex> life(d.lifeMutex);
    if (d.link.Active() && d.running) return 0;  // already running: Stop first
    d.StopLocked(false, 0);           // the remains of a session that ended by itself
    if (desc.host.empty() || desc.port == 0 || timeoutMs < 1 || timeoutMs > 60000) return 0;

    // Fresh network-thread state (no thread is running now).
    d.helloDone = d.endedByServer = false;
    d.token = 0;
    d.videoOrder = gs::VideoOrder();
    d.audioOrder = gs::AudioOrder();
    d.lastKeyRequestUs = 0;
    {
        std::lock_guard<std::mutex> lock(d.padTimesMu);
        std::fill(std::begin(d.padTimes), std::end(d.padTimes), Impl::PadTime{});
    }
    d.delay = gs::DelayStats();
    d.videoBytes = 0;
    d.videoFrames = d.videoLost = d.audioFrames = d.audioLost = 0;
    d.keyRequests = d.rttMs = 0;
    d.udpMode = desc.udpPort != 0;
    d.videoOn = true;
    d.decoderWantsKey = false;

    d.videoWorker.Start([&d](gs::MediaItem& item) {
        std::lock_guard<std::mutex> lock(d.videoDevMu);
        if (!d.videoDecoder) return;
        if (!d.videoDecoder->Decode(item.data.data(), item.data.size(), item.ptsUs, d.videoRender))
            d.decoderWantsKey = true;
    });
    d.audioWorker.Start([&d](gs::MediaItem& item) {
        std::lock_guard<std::mutex> lock(d.audioDevMu);
        if (d.audioDecoder)
            d.audioDecoder->Decode(item.data.data(), item.data.size(), item.ptsUs, d.audioPlayer);
    });

    asio::io_context& io = d.link.Open(notify, 0);
    d.pingTimer = std::make_unique<asio::steady_timer>(io);
    d.tickTimer = std::make_unique<asio::steady_timer>(io);
    d.udp = std::make_unique<gs::UdpMediaPath>(
        io,
        [&d](bool video, gs::CompleteFrame& c, uint64_t now) {
            if (video)
                d.OnVideoFrame(c.frameId, c.key, c.restart, c.captureUs, std::move(c.data), now);
            else
                d.OnAudioFrame(c.frameId, c.restart, c.captureUs, std::move(c.data));
        },
        [&d] { d.videoOrder.NeedKey(); });

    gs::Hello hello;
    hello.udp = d.udpMode;
    hello.battleId = desc.battleId;
    hello.userId = desc.userId;
    hello.gameId = desc.gameId;
    hello.deviceId = desc.deviceId;
    hello.loginToken = desc.loginToken;
    hello.nickname = desc.nickname;
    hello.width = desc.width;
    hello.height = desc.height;
    hello.bitrate = desc.bitrate;
    hello.fps = desc.fps;
    hello.clientType = desc.clientType;
    hello.apiMajor = uint16_t(desc.apiMajor);
    hello.apiMinor = uint16_t(desc.apiMinor);
    hello.gameArgs = desc.gameArgs;
    hello.clientTag = desc.clientTag;
    const net::FrameLimits limits{gs::kMaxPayload, kClientQueueLimit, d.idleMs};
    const int pingMs = d.pingMs;

    net::DialHandlers h;
    h.onFrame = [&d, pingMs](uint16_t t, const uint8_t* p, size_t n) {
        return d.OnFrame(t, p, n, pingMs);
    };
    h.onClose = [&d](net::CloseReason r) { d.OnClosed(r); };
    h.onHelloSent = [&d] { d.Tick(); };
    d.link.Dial({desc.host, desc.port, timeoutMs, limits, gs::EncodeHello(hello)}, std::move(h));
    d.link.Run();
    if (d.link.WaitStarted(timeoutMs) != 1) {
        d.StopLocked(false, 0);
        return 0;
    }
    return 1;
}

int GsConnect::Impl::StopLocked(bool graceful, int timeoutMs) {
    if (!link.Active()) return 0;
    const bool wasRunning = running.load();
    if (graceful && wasRunning) link.SayGoodbye(gs::EncodeEmpty(gs::kBye), timeoutMs);
    link.CutNotify();
    videoWorker.Stop();
    audioWorker.Stop();
    running = false;
    link.Shutdown([this] {
        pingTimer.reset();
        tickTimer.reset();
        udp.reset();
    });
    return wasRunning ? 1 : 0;
}

int GsConnect::Stop(bool graceful, int timeoutMs) {
    Impl& d = *impl_;
    if (d.link.OnThread()) return 0;  // not from inside a notify call (see the header)
    std::lock_guard<std::mutex> life(d.lifeMutex);
    return d.StopLocked(graceful, timeoutMs);
}

namespace {
// Attaching replaces what was there. Detaching clears the slot only if it still holds obj, so a
// late detach of an old device does not remove its successor. Returns -1 for a null object or an
// unknown action.
template <typename T>
int Reset(std::mutex& mu, T** slot, T* obj, int action) {
    if (!obj || (action != GsConnect::ATTACH && action != GsConnect::DETACH)) return -1;
    std::lock_guard<std::mutex> lock(mu);  // waits for a call in flight
    if (action == GsConnect::ATTACH)
        *slot = obj;
    else if (*slot == obj)
        *slot = nullptr;
    return 0;
}
}  // namespace

int GsConnect::ResetDevices(I_AudioPlayer* player, int action) {
    return Reset(impl_->audioDevMu, &impl_->audioPlayer, player, action);
}

int GsConnect::ResetDevices(I_VideoRender* render, int action) {
    return Reset(impl_->videoDevMu, &impl_->videoRender, render, action);
}

int GsConnect::ResetDevices(I_AudioDecoder* decoder, int action) {
    return Reset(impl_->audioDevMu, &impl_->audioDecoder, decoder, action);
}

int GsConnect::ResetDevices(I_VideoDecoder* decoder, int action) {
    const int r = Reset(impl_->videoDevMu, &impl_->videoDecoder, decoder, action);
    // A decoder attached mid-stream can only start at a key frame.
    if (r == 0 && action == ATTACH) impl_->decoderWantsKey = true;
    return r;
}

int GsConnect::SetStatisticInterval(int ms) {
    if (ms != 0 && (ms < 100 || ms > 3600000)) return -2;
    impl_->statIntervalMs = ms;
    return 0;
}

int GsConnect::SwitchAVC(bool audio, bool video, bool cursor) {
    Impl& d = *impl_;
    return d.Post([&d, audio, video, cursor] {
        d.videoOn = video;
        d.SendControl(gs::EncodeAvc(audio, video, cursor));
    })
               ? 0
               : -1;
}

int GsConnect::ResetVideoBitrate(int kbps) {
    if (kbps < 64 || kbps > 100000) return -2;
    Impl& d = *impl_;
    return d.Post([&d, kbps] {
        d.bitrateAsked = uint32_t(kbps);
        d.SendControl(gs::EncodeInts(gs::kSetBitrate, {kbps}));
    })
               ? 0
               : -1;
}

int GsConnect::SendGamePadEvent(uint16_t index, XINPUT_GAMEPAD pad) {
    Impl& d = *impl_;
    pad.reserved[0] = pad.reserved[1] = 0;
    return d.Post([&d, index, pad] {
        gs::Pad p;
        p.index = index;
        p.pad = pad;
        p.seq = ++d.padSeq;
        const uint64_t now = net::SteadyMicros();
        d.NotePadSent(p.seq, now);
        if (!d.udpMode) {
            d.SendControl(gs::EncodePadFrame(p));
            return;
        }
        d.udp->SendPad(p, now);
    })
               ? 0
               : -1;
}

int64_t GsConnect::PadSentTimeUs(uint16_t sequenceLow) const {
    const Impl& d = *impl_;
    std::lock_guard<std::mutex> lock(d.padTimesMu);
    // 256 divides 65536, so the low 16 bits pick the slot; the full number must match them.
    const Impl::PadTime& t = d.padTimes[sequenceLow % Impl::kPadTimes];
    return t.sentUs != 0 && static_cast<uint16_t>(t.seq) == sequenceLow ? static_cast<int64_t>(t.sentUs) : 0;
}

int GsConnect::SendKeyEvent(dev_kb::key_value key, dev_kb::action_v1 action) {
    Impl& d = *impl_;
    return d.Post([&d, key, action] {
        d.SendControl(gs::EncodeInts(gs::kKey, {int32_t(key), int32_t(action)}));
    })
               ? 0
               : -1;
}

int GsConnect::SendMouseClick(int x, int y, dev_mouse::code_v1 button,
                              dev_mouse::action_v1 action) {
    Impl& d = *impl_;
    return d.Post([&d, x, y, button, action] {
        d.SendControl(gs::EncodeInts(gs::kMouseClick, {x, y, int32_t(button), int32_t(action)}));
    })
               ? 0
               : -1;
}

int GsConnect::SendMouseMove(int x, int y) {
    Impl& d = *impl_;
    return d.Post([&d, x, y] { d.SendControl(gs::EncodeInts(gs::kMouseMove, {x, y})); }) ? 0 : -1;
}

int GsConnect::SendStringInput(const std::string& text) {
    if (text.size() > gs::kMaxText) return -2;
    Impl& d = *impl_;
    return d.Post([&d, text] { d.SendControl(gs::EncodeText(text)); }) ? 0 : -1;
}

}  // namespace Ostrel
