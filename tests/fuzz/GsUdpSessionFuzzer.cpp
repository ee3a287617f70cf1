// libFuzzer target: the UDP receive path of a real game-stream client. A GsConnect session in UDP
// mode runs over loopback against a fake game server in this thread; the handshake is answered
// properly, then the input drives the server: video and audio frames cut into datagrams (dropped,
// reordered or repeated), datagrams with the session's header and any body, raw datagrams, TCP
// messages and raw TCP bytes, input calls on the client, waits for the statistics, and barriers
// (everything sent so far handled by the client). Frames, reassembly, the id order, key-frame
// requests, the decoders and sinks, pings and statistics all run as in a battle.
//
// Input: u32 closing frame id, then operations (one byte each, then its fields; see Run).
//
// Checked, with the server's own record of what it sent:
// - what reaches the video decoder is whole (a frame the server made arrives byte for byte) and
//   decodable: the first frame is a key frame, and a P frame comes right after its predecessor;
//   no frame reaches a decoder twice; the sinks get every decoded picture;
// - after the input, a key frame sent with an id that is not late for any frame the client may
//   have taken last reaches the decoder (the server sends more on key-frame requests and every
//   300 ms): the picture comes back whatever the numbering did before (after a step back it used
//   to stay away);
// - everything the client sends is well-formed: on TCP the handshake, pings, key-frame requests and
//   exactly the input calls made, in order; in datagrams its hello and the pad states it was given,
//   all with the session's token;
// - the statistics stay within their ranges; nothing arrives after Stop; no descriptor or thread is
//   left behind by a session.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Check.h"
#include "GsConnect.h"
#include "gs/FrameOrder.h"
#include "gs/GsCodec.h"
#include "net/ByteIo.h"
#include "net/Frame.h"

namespace {

using namespace Ostrel;
using fuzz::Check;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kCaptureBase = 1ull << 40;  // capture times of the frames the server makes
constexpr size_t kMaxFrameBytes = 16000;
constexpr size_t kMaxOps = 512;
constexpr size_t kMaxSentBytes = 2 * 1024 * 1024;  // bounds the work of one input
constexpr int kClosingTries = 20;
constexpr int32_t kBarrierMark = 0x4d41524b;
constexpr auto kDeadline = std::chrono::seconds(8);

// ---- what the client hands to its decoders, notify and sinks ----

struct Unit {
    int64_t pts;
    Bytes data;
};

class Decoders : public I_VideoDecoder, public I_AudioDecoder, public I_VideoRender, public I_AudioPlayer {
public:
    std::mutex mu;
    std::vector<Unit> video, audio;  // mu
    std::atomic<int> pictures{0}, sounds{0};
    std::atomic<bool> stopped{false};

    bool IsValid() const override { return true; }
    bool SetConfig(const uint8_t*, size_t) override { return true; }
    bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_VideoRender* sink) override {
        Check(!stopped);
        {
            std::lock_guard<std::mutex> lock(mu);
            video.push_back({ptsUs, Bytes(data, data + len)});
        }
        if (sink) {
            uint8_t px[16] = {};
            Video_DATA_OUT out{};
            out.format = OUT_VIDEO_RGBA8888;
            out.width = out.height = 2;
            out.stride = 8;
            out.data = px;
            out.length = sizeof px;
            out.ptsUs = ptsUs;
            sink->RenderVideo(&out);
        }
        // A frame the server marked as one the decoder cannot use: the client must ask for a key.
        return !(len >= 5 && (data[4] & 2));
    }
    bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_AudioPlayer* sink) override {
        Check(!stopped);
        {
            std::lock_guard<std::mutex> lock(mu);
            audio.push_back({ptsUs, Bytes(data, data + len)});
        }
        if (sink) {
            int16_t pcm[4] = {};
            Audio_DATA_OUT out{};
            out.channels = 2;
            out.sampleRate = 44100;
            out.bitsPerSample = 16;
            out.format = OUT_AUDIO_PCM_S16;
            out.data = reinterpret_cast<const uint8_t*>(pcm);
            out.ptsUs = ptsUs;
            out.frames = 2;
            out.length = sizeof pcm;
            sink->PlayAudio(&out);
        }
        return true;
    }
    void Flush() override {}
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Video_DATA_OUT* out) override {
        Check(!stopped && out && out->length == 16);
        pictures.fetch_add(1);
    }
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Audio_DATA_OUT* out) override {
        Check(!stopped && out && out->length == 8);
        sounds.fetch_add(1);
    }

    bool HasVideo(int64_t pts) {
        std::lock_guard<std::mutex> lock(mu);
        for (const Unit& u : video)
            if (u.pts == pts) return true;
        return false;
    }
};

class Recorder : public I_GsNotify {
public:
    std::mutex mu;
    std::vector<int32_t> marks;              // mu: barrier countdowns seen
    std::vector<gs_statistics_t> stats;      // mu
    std::atomic<bool> stopped{false};

    void OnPostMessage(MSG_DATA_TYPE type, const void* data) override {
        Check(!stopped && data != nullptr);
        std::lock_guard<std::mutex> lock(mu);
        switch (type) {
            case GsConnect::GS_MSG_REJECTED:
            case GsConnect::GS_MSG_ENDED:
                break;
            case GsConnect::GS_MSG_COUNTDOWN: {
                const auto* c = static_cast<const gs_countdown_t*>(data);
                if (c->start == kBarrierMark) marks.push_back(c->count);
                break;
            }
            case GsConnect::GS_MSG_STATISTICS:
                stats.push_back(*static_cast<const gs_statistics_t*>(data));
                break;
            default:
                fuzz::Fail();
        }
    }
    void OnSendMessage(MSG_DATA_TYPE, const void*) override {}
};

// ---- the process's resources ----

int g_listen = -1;    // the fake server's TCP listener
int g_udp = -1;       // its UDP socket
uint16_t g_tcpPort = 0, g_udpPort = 0;
uint64_t g_sessions = 0;

uint16_t BindLoopback(int fd) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    return ntohs(a.sin_port);
}

size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

size_t Threads() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// The client's UDP socket, found by its address among this process's descriptors: peeking at it
// shows whether datagrams still wait to be read.
int FindSocket(const sockaddr_in& local) {
    int found = -1;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (fd <= 2) continue;
            sockaddr_in a{};
            socklen_t len = sizeof a;
            int type = 0;
            socklen_t tlen = sizeof type;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET &&
                getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tlen) == 0 && type == SOCK_DGRAM &&
                SameAddress(a, local) && fd != g_udp)
                found = fd;
        }
        closedir(d);
    }
    return found;
}

// ---- one session ----

struct Made {
    uint32_t id;
    bool key;
    Bytes data;
};

class Session {
public:
    explicit Session(uint64_t token) : token_(token) {}

    GsConnect conn;
    Decoders dec;
    Recorder notify;

    bool Open();
    void Run(const uint8_t* data, size_t size);
    void Close();

private:
    // Reading whatever the client sent; answering pings and, while closing, key-frame requests.
    void Pump();
    void OnClientFrame(uint16_t type, const uint8_t* p, size_t n);
    void OnClientDatagram(const uint8_t* p, size_t n, const sockaddr_in& from);
    void SendTcp(const Bytes& bytes);
    void SendDatagram(const Bytes& d);
    void ModelTcp(const Bytes& bytes);
    void NoteForeignDatagram(const Bytes& d);
    template <typename Pred>
    bool WaitFor(Pred pred);
    void Barrier();
    int64_t SendFrame(bool video, uint32_t id, uint8_t flags, size_t size);
    void Stats();
    void ClientInput(const uint8_t* p, size_t n);
    void Closing(uint32_t id);
    void SendClosingFrame();
    void Verify();

    const uint64_t token_;
    int tcp_ = -1;
    bool tcpEnded_ = false;  // the client closed its end, or the line broke
    Bytes inBuf_;            // bytes from the client not yet cut into frames
    bool pumping_ = false;   // Pump is not re-entered (SendTcp pumps while it waits)
    bool helloSeen_ = false, udpHelloSeen_ = false;
    sockaddr_in client_{};
    int clientUdp_ = -1;
    uint32_t dgSeq_ = 0;
    uint64_t made_ = 0;
    size_t sentBytes_ = 0;
    std::map<int64_t, Made> videoMade_, audioMade_;  // by capture time
    std::set<int64_t> tainted_;                      // capture times also used by foreign frames
    std::vector<uint32_t> videoIds_;                 // every video id the client may have taken
    Bytes tcpOut_;                // server-to-client bytes after the last whole frame
    bool tcpModelBroken_ = false;  // an oversized length: the client closes there
    uint64_t mediaDatagrams_ = 0;  // datagrams that may count as media
    uint64_t foreignUnits_ = 0;    // media units the input made (each may complete a frame)
    int32_t marks_ = 0;
    bool statsTaken_ = false;
    // The input calls, as the frames the client must send for them, in order.
    std::vector<Bytes> expectedTcp_;
    std::vector<Bytes> gotTcp_;
    std::vector<gs::Pad> pads_;  // by sequence number - 1
    std::set<int32_t> bitrates_{0};
    // Closing: key frames sent to bring the picture back.
    bool closing_ = false;
    uint32_t closingId_ = 0;
    int closingSent_ = 0;
    Clock::time_point closingAt_;
    std::vector<int64_t> closingPts_;
    bool closingChecked_ = false;  // the picture came back, the session still running
};

void Session::SendTcp(const Bytes& bytes) {
    ModelTcp(bytes);
    size_t done = 0;
    const auto end = Clock::now() + kDeadline;
    while (done < bytes.size() && !tcpEnded_ && Clock::now() < end) {
        const ssize_t n = send(tcp_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Pump();
            pollfd p{tcp_, POLLOUT, 0};
            poll(&p, 1, 5);
            continue;
        }
        tcpEnded_ = true;
    }
}

void Session::SendDatagram(const Bytes& d) {
    sendto(g_udp, d.data(), d.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&client_), sizeof client_);
    sentBytes_ += d.size();
}

// What the client may take from the TCP bytes (the input may have cut the stream anywhere): cut
// them as the client does and note the media among them, which is not the server's own.
void Session::ModelTcp(const Bytes& bytes) {
    if (tcpModelBroken_) return;
    tcpOut_.insert(tcpOut_.end(), bytes.begin(), bytes.end());
    size_t pos = 0;
    while (tcpOut_.size() - pos >= net::kFrameHeaderSize) {
        const uint32_t len = net::GetU32(tcpOut_.data() + pos);
        const uint16_t type = net::GetU16(tcpOut_.data() + pos + 4);
        if (len > gs::kMaxPayload) {
            tcpModelBroken_ = true;  // the client closes here
            return;
        }
        if (tcpOut_.size() - pos - net::kFrameHeaderSize < len) break;
        gs::MediaUnit u;
        if ((type == gs::kVideo || type == gs::kAudio) &&
            gs::DecodeMedia(tcpOut_.data() + pos + net::kFrameHeaderSize, len, &u)) {
            tainted_.insert(int64_t(u.captureUs));
            ++foreignUnits_;
            if (type == gs::kVideo) videoIds_.push_back(u.frameId);
        }
        pos += net::kFrameHeaderSize + len;
    }
    tcpOut_.erase(tcpOut_.begin(), tcpOut_.begin() + long(pos));
}

void Session::NoteForeignDatagram(const Bytes& d) {
    uint8_t kind;
    uint64_t tok;
    gs::Fragment f;
    if (!gs::ParseDatagramHeader(d.data(), d.size(), &kind, &tok) || tok != token_) return;
    if ((kind != gs::kUdpVideo && kind != gs::kUdpAudio) || !gs::ParseFragment(d.data(), d.size(), &f)) return;
    ++mediaDatagrams_;
    ++foreignUnits_;
    tainted_.insert(int64_t(f.captureUs));
    if (kind == gs::kUdpVideo) videoIds_.push_back(f.frameId);
}

void Session::OnClientFrame(uint16_t type, const uint8_t* p, size_t n) {
    if (!helloSeen_) {
        gs::Hello h;
        Check(type == gs::kHello && gs::DecodeHello(p, n, &h) && h.udp && h.version == gs::kVersion);
        helloSeen_ = true;
        gs::HelloAck ack;
        ack.token = token_;
        ack.udpPort = g_udpPort;
        SendTcp(gs::EncodeHelloAck(ack));
        return;
    }
    uint64_t t;
    int32_t v[4];
    switch (type) {
        case gs::kPing:
            Check(gs::DecodeU64(p, n, &t));
            SendTcp(gs::EncodeU64(gs::kPong, t));
            return;
        case gs::kKeyframeRequest:
            Check(gs::DecodeInts(p, n, v, 1));
            if (closing_) SendClosingFrame();
            return;
        case gs::kPad:
            fuzz::Fail();  // pads go as datagrams in this mode
        default:
            break;
    }
    // An input call: kept whole to compare with the calls made.
    Bytes frame(net::kFrameHeaderSize + n);
    net::PutU32(frame.data(), uint32_t(n));
    net::PutU16(frame.data() + 4, type);
    if (n) std::memcpy(frame.data() + net::kFrameHeaderSize, p, n);
    gotTcp_.push_back(std::move(frame));
}

void Session::OnClientDatagram(const uint8_t* p, size_t n, const sockaddr_in& from) {
    uint8_t kind;
    uint64_t tok;
    Check(gs::ParseDatagramHeader(p, n, &kind, &tok) && tok == token_);
    if (kind == gs::kUdpHello) {
        if (!udpHelloSeen_) {
            udpHelloSeen_ = true;
            client_ = from;
            SendTcp(gs::EncodeEmpty(gs::kUdpReady));
        }
        Check(SameAddress(from, client_));
        return;
    }
    Check(kind == gs::kUdpPad && udpHelloSeen_ && SameAddress(from, client_));
    gs::Pad pad;
    Check(gs::ParsePadDatagram(p, n, &pad));
    Check(pad.seq >= 1 && pad.seq <= pads_.size());
    const gs::Pad& sent = pads_[pad.seq - 1];
    Check(pad.index == sent.index && std::memcmp(&pad.pad, &sent.pad, sizeof pad.pad) == 0);
}

void Session::Pump() {
    if (pumping_) return;
    pumping_ = true;
    uint8_t buf[65536];
    while (!tcpEnded_) {
        const ssize_t n = recv(tcp_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            inBuf_.insert(inBuf_.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;  // libFuzzer's timer
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) tcpEnded_ = true;
        break;
    }
    size_t pos = 0;
    while (inBuf_.size() - pos >= net::kFrameHeaderSize) {
        const uint32_t len = net::GetU32(inBuf_.data() + pos);
        Check(len <= (helloSeen_ ? gs::kMaxPayload : gs::kMaxHelloPayload));
        if (inBuf_.size() - pos - net::kFrameHeaderSize < len) break;
        const uint16_t type = net::GetU16(inBuf_.data() + pos + 4);
        OnClientFrame(type, inBuf_.data() + pos + net::kFrameHeaderSize, len);
        pos += net::kFrameHeaderSize + len;
    }
    inBuf_.erase(inBuf_.begin(), inBuf_.begin() + long(pos));
    for (;;) {
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        const ssize_t n = recvfrom(g_udp, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &flen);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        OnClientDatagram(buf, size_t(n), from);
    }
    pumping_ = false;
}

template <typename Pred>
bool Session::WaitFor(Pred pred) {
    const auto end = Clock::now() + kDeadline;
    for (;;) {
        Pump();
        if (pred()) return true;
        if (Clock::now() >= end) return false;
        // Short: what is waited for is often a notification, which wakes no descriptor.
        pollfd p[2] = {{tcp_, POLLIN, 0}, {g_udp, POLLIN, 0}};
        const timespec shortWait{0, 50000};
        ppoll(p, tcpEnded_ ? 0 : 2, &shortWait, nullptr);
    }
}

bool Session::Open() {
    std::atomic<int> started{-1};
    GsConnect::Description desc;
    desc.host = "127.0.0.1";
    desc.port = g_tcpPort;
    desc.udpPort = g_udpPort;
    desc.width = 1280;
    desc.height = 720;
    desc.bitrate = 3000;
    desc.battleId = 7;
    desc.userId = 42;
    conn.SetStatisticInterval(100);
    conn.SetKeepAlive(20, 5000);
    conn.ResetDevices(static_cast<I_VideoDecoder*>(&dec), GsConnect::ATTACH);
    conn.ResetDevices(static_cast<I_AudioDecoder*>(&dec), GsConnect::ATTACH);
    conn.ResetDevices(static_cast<I_VideoRender*>(&dec), GsConnect::ATTACH);
    conn.ResetDevices(static_cast<I_AudioPlayer*>(&dec), GsConnect::ATTACH);
    std::thread starter([&] { started = conn.Start(desc, &notify, 5000); });
    const auto end = Clock::now() + kDeadline;
    do {
        pollfd lp{g_listen, POLLIN, 0};
        poll(&lp, 1, 100);
        tcp_ = accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (tcp_ < 0 && (errno == EAGAIN || errno == EINTR) && Clock::now() < end);
    Check(tcp_ >= 0);
    const int one = 1;
    setsockopt(tcp_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const bool ready = WaitFor([&] { return udpHelloSeen_ || started == 0; });
    starter.join();
    Check(ready && started != 0);
    clientUdp_ = FindSocket(client_);
    Check(clientUdp_ >= 0);
    return true;
}

// Everything sent so far has been handled: the client's socket holds no datagram, and a countdown
// sent behind them on TCP has come back as a notification (the client reads both on one thread).
void Session::Barrier() {
    const auto socketEmpty = [&] {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        uint8_t b;
        // The descriptor is the client's as long as it is bound to the client's address.
        if (getsockname(clientUdp_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || !SameAddress(a, client_))
            return true;
        ssize_t n;
        do {
            n = recv(clientUdp_, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        return n < 0;
    };
    WaitFor([&] { return socketEmpty() || !conn.IsRunning(); });
    // Inside a frame the input left unfinished a countdown would only be more of its bytes.
    if (!tcpOut_.empty() || tcpModelBroken_) return;
    const int32_t mark = ++marks_;
    SendTcp(gs::EncodeInts(gs::kCountdown, {kBarrierMark, mark, 0}));
    const bool done = WaitFor([&] {
        if (!conn.IsRunning() || tcpEnded_) return true;
        std::lock_guard<std::mutex> lock(notify.mu);
        for (int32_t m : notify.marks)
            if (m == mark) return true;
        return false;
    });
    Check(done);
}

// A frame the server makes: id, key flag (bit 0 of flags), made-number and a pattern, cut into
// datagrams. flags bit 1: the decoder refuses it; bit 2: one fragment lost (which: the high
// nibble); bit 3: sent in reverse; bit 7: the first datagram repeated at the end.
int64_t Session::SendFrame(bool video, uint32_t id, uint8_t flags, size_t size) {
    const bool key = video && (flags & 1);
    const uint64_t n = made_++;
    const uint64_t capture = kCaptureBase + n * 1000;
    Bytes data(size);
    net::PutU32(data.data(), id);
    data[4] = uint8_t((key ? 1 : 0) | (flags & 2));
    net::PutU32(data.data() + 5, uint32_t(n));
    for (size_t i = 9; i < size; ++i) data[i] = uint8_t(n * 13 + i);
    std::vector<Bytes> ds;
    gs::FragmentFrame(video ? gs::kUdpVideo : gs::kUdpAudio, token_, &dgSeq_, id, key, capture, data.data(),
                      data.size(), [&](Bytes d) { ds.push_back(std::move(d)); });
    (video ? videoMade_ : audioMade_)[int64_t(capture)] = Made{id, key, std::move(data)};
    if (video) videoIds_.push_back(id);
    if (flags & 4) ds.erase(ds.begin() + long((flags >> 4) % ds.size()));
    if (flags & 8) std::reverse(ds.begin(), ds.end());
    if ((flags & 0x80) && !ds.empty()) ds.push_back(ds.front());
    for (const Bytes& d : ds) SendDatagram(d);
    mediaDatagrams_ += ds.size();
    return int64_t(capture);
}

void Session::Stats() {
    size_t before;
    {
        std::lock_guard<std::mutex> lock(notify.mu);
        before = notify.stats.size();
    }
    WaitFor([&] {
        std::lock_guard<std::mutex> lock(notify.mu);
        return notify.stats.size() > before || !conn.IsRunning();
    });
}

// u8 which, then its fields: the client's own input calls, which must reach the server as sent.
void Session::ClientInput(const uint8_t* p, size_t n) {
    if (n < 5) return;
    const uint8_t which = p[0] % 7;
    const int32_t a = int32_t(net::GetU32(p + 1));
    const bool running = conn.IsRunning();
    int r = -1;
    switch (which) {
        case 0: {
            GsConnect::XINPUT_GAMEPAD pad{};
            pad.wButtons = uint32_t(a) & 0xf33f;
            pad.bLeftTrigger = uint8_t(a >> 3);
            pad.sThumbLX = int16_t(a);
            pad.sThumbRY = int16_t(a >> 16);
            r = conn.SendGamePadEvent(uint16_t(p[0] >> 5), pad);
            if (r == 0) {
                gs::Pad sent;
                sent.seq = uint32_t(pads_.size() + 1);
                sent.index = uint16_t(p[0] >> 5);
                sent.pad = pad;
                pads_.push_back(sent);
            }
            return;
        }
        case 1:
            r = conn.SendKeyEvent(dev_kb::key_value(a), dev_kb::action_v1(a & 1));
            if (r == 0) expectedTcp_.push_back(gs::EncodeInts(gs::kKey, {a, a & 1}));
            break;
        case 2:
            r = conn.SendMouseClick(a >> 16, a & 0xffff, dev_mouse::code_v1(a % 3 < 0 ? 0 : a % 3),
                                    dev_mouse::action_v1(a & 1));
            if (r == 0)
                expectedTcp_.push_back(gs::EncodeInts(gs::kMouseClick, {a >> 16, a & 0xffff, a % 3 < 0 ? 0 : a % 3, a & 1}));
            break;
        case 3: {
            const int32_t minusA = int32_t(0u - uint32_t(a));
            r = conn.SendMouseMove(a, minusA);
            if (r == 0) expectedTcp_.push_back(gs::EncodeInts(gs::kMouseMove, {a, minusA}));
            break;
        }
        case 4: {
            const std::string text(reinterpret_cast<const char*>(p + 1), std::min<size_t>(n - 1, size_t(p[1]) * 17));
            r = conn.SendStringInput(text);
            if (r == 0) expectedTcp_.push_back(gs::EncodeText(text));
            break;
        }
        case 5: {
            const int kbps = 32 + int(uint32_t(a) % 120000);
            r = conn.ResetVideoBitrate(kbps);
            Check((r == -2) == (kbps < 64 || kbps > 100000));
            if (r == 0) {
                bitrates_.insert(kbps);
                expectedTcp_.push_back(gs::EncodeInts(gs::kSetBitrate, {kbps}));
            }
            break;
        }
        default:
            // Video stays on: the closing check needs the picture.
            r = conn.SwitchAVC(a & 1, true, a & 2);
            if (r == 0) expectedTcp_.push_back(gs::EncodeAvc(a & 1, true, a & 2));
            break;
    }
    // A call on a running session is taken; it may have ended just now, between the two looks.
    Check(r != -1 || !running || !conn.IsRunning());
}

// The picture comes back: a key frame whose id is not late for any frame the client may have
// taken, then more of them for each key-frame request.
void Session::Closing(uint32_t id) {
    const auto free = [&](uint32_t x) {
        for (uint32_t c : videoIds_)
            for (int k = 0; k < kClosingTries; ++k)
                if (const gs::IdStep st = gs::StepFrom(c, x + uint32_t(k));
                    st == gs::IdStep::Late || st == gs::IdStep::Repeat)
                    return false;
        return true;
    };
    int tries = 0;
    while (!free(id) && ++tries < 64) id += uint32_t(2 * gs::kMaxLateFrames + kClosingTries);
    if (tries >= 64) return;
    closing_ = true;
    closingId_ = id;
    SendClosingFrame();
    const auto back = [&] {
        for (int64_t pts : closingPts_)
            if (dec.HasVideo(pts)) return true;
        return false;
    };
    WaitFor([&] {
        // As a game server does now and then even unasked (frames of the input may still be in
        // the way of the first one until they expire).
        if (Clock::now() - closingAt_ > std::chrono::milliseconds(300)) SendClosingFrame();
        return back() || !conn.IsRunning() || tcpEnded_;
    });
    closingChecked_ = back();
    // Only the end of the session excuses a picture that did not come back.
    Check(closingChecked_ || !conn.IsRunning() || tcpEnded_);
    // And every input call made on the running session has reached the server.
    if (closingChecked_)
        Check(WaitFor([&] { return gotTcp_.size() >= expectedTcp_.size() || !conn.IsRunning() || tcpEnded_; }));
}

void Session::SendClosingFrame() {
    if (closingSent_ >= kClosingTries) return;
    closingPts_.push_back(SendFrame(true, closingId_ + uint32_t(closingSent_++), 1, 100));
    closingAt_ = Clock::now();
}

void Session::Run(const uint8_t* data, size_t size) {
    uint32_t closingId = 0;
    if (size >= 4) closingId = net::GetU32(data);
    size_t pos = size >= 4 ? 4 : size;
    const auto take = [&](size_t n) -> const uint8_t* {
        if (size - pos < n) return nullptr;
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    };
    for (size_t ops = 0; ops < kMaxOps && pos < size && sentBytes_ < kMaxSentBytes; ++ops) {
        const uint8_t op = data[pos++] % 8;
        const uint8_t* p;
        switch (op) {
            case 0:  // video: u32 id, u8 flags, u16 size
                if (!(p = take(7))) break;
                SendFrame(true, net::GetU32(p), p[4], 9 + net::GetU16(p + 5) % kMaxFrameBytes);
                break;
            case 1:  // audio: u32 id, u16 size
                if (!(p = take(6))) break;
                SendFrame(false, net::GetU32(p), 0, 9 + net::GetU16(p + 4) % 3000);
                break;
            case 2: {  // a datagram with the session's header: u8 kind, u16 length, body
                if (!(p = take(3))) break;
                const size_t n = std::min<size_t>(net::GetU16(p + 1) % 1400, size - pos);
                Bytes d(gs::kUdpHeader);
                net::PutU16(d.data(), gs::kUdpMagic);
                d[2] = gs::kUdpVersion;
                d[3] = p[0];
                net::PutU32(d.data() + 4, uint32_t(token_ >> 32));
                net::PutU32(d.data() + 8, uint32_t(token_));
                d.insert(d.end(), data + pos, data + pos + n);
                pos += n;
                NoteForeignDatagram(d);
                SendDatagram(d);
                break;
            }
            case 3: {  // a raw datagram: u16 length, bytes
                if (!(p = take(2))) break;
                const size_t n = std::min<size_t>(net::GetU16(p) % 1600, size - pos);
                const Bytes d(data + pos, data + pos + n);
                pos += n;
                NoteForeignDatagram(d);
                SendDatagram(d);
                break;
            }
            case 4: {  // TCP: u8 framed, u16 type, u16 length, payload (or the bytes as they are)
                if (!(p = take(5))) break;
                const size_t n = std::min<size_t>(net::GetU16(p + 3) % 4096, size - pos);
                Bytes b;
                if (p[0] & 1) {
                    b.resize(net::kFrameHeaderSize);
                    net::PutU32(b.data(), uint32_t(n));
                    net::PutU16(b.data() + 4, net::GetU16(p + 1));
                }
                b.insert(b.end(), data + pos, data + pos + n);
                pos += n;
                SendTcp(b);
                sentBytes_ += b.size();
                break;
            }
            case 5:
                Barrier();
                break;
            case 6:  // 0x5a: one statistics period (at most one per input: each waits 100 ms)
                if (statsTaken_ || pos >= size || data[pos++] != 0x5a) {
                    Barrier();
                } else {
                    statsTaken_ = true;
                    Stats();
                }
                break;
            default: {  // an input call: u8 which, u32 value, then text
                const size_t n = std::min<size_t>(size - pos, 5 + 64);
                ClientInput(data + pos, n);
                pos += std::min<size_t>(n, 5);
                break;
            }
        }
        Pump();
    }
    Barrier();
    if (conn.IsRunning()) Closing(closingId);
}

void Session::Close() {
    conn.Stop(false, 0);
    dec.stopped = true;
    notify.stopped = true;
    // What the client sent up to its end, all of it.
    WaitFor([&] { return tcpEnded_; });
    Check(tcpEnded_);
    close(tcp_);
    Verify();
}

void Session::Verify() {
    // Input calls: exactly those made, in order (fewer only when the session ended on the way).
    Check(gotTcp_.size() <= expectedTcp_.size());
    for (size_t i = 0; i < gotTcp_.size(); ++i) Check(gotTcp_[i] == expectedTcp_[i]);

    std::lock_guard<std::mutex> lock(dec.mu);
    Check(dec.pictures.load() == int(dec.video.size()));
    Check(dec.sounds.load() == int(dec.audio.size()));
    enum { None, Known, Unknown } prev = None;
    uint32_t prevId = 0;
    std::set<int64_t> seen;
    for (const Unit& u : dec.video) {
        auto it = videoMade_.find(u.pts);
        if (it == videoMade_.end() || tainted_.count(u.pts)) {
            prev = Unknown;  // a frame the input made: nothing known of it
            continue;
        }
        Check(seen.insert(u.pts).second);
        const Made& m = it->second;
        Check(u.data == m.data);
        if (!m.key) {
            Check(prev != None);
            if (prev == Known) Check(m.id == prevId + 1);
        }
        prev = Known;
        prevId = m.id;
    }
    seen.clear();
    for (const Unit& u : dec.audio) {
        auto it = audioMade_.find(u.pts);
        if (it == audioMade_.end() || tainted_.count(u.pts)) continue;
        Check(seen.insert(u.pts).second);
        Check(u.data == it->second.data);
    }
    std::lock_guard<std::mutex> nlock(notify.mu);
    for (const gs_statistics_t& s : notify.stats) {
        Check(s.transport == 1);
        Check(s.network_quality <= 1000);
        Check(s.datagrams <= mediaDatagrams_);
        Check(s.video_frames <= videoMade_.size() + foreignUnits_);
        Check(s.audio_frames <= audioMade_.size() + foreignUnits_);
        Check(bitrates_.count(int32_t(s.bitrate_kbps)) == 1);
        Check(s.interval_ms >= 100 && s.interval_ms < 60000);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    g_tcpPort = BindLoopback(g_listen);
    if (listen(g_listen, 4) != 0) std::abort();
    g_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    g_udpPort = BindLoopback(g_udp);
    const int size = 4 * 1024 * 1024;
    setsockopt(g_udp, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What is left of the last session's datagrams.
    uint8_t buf[2048];
    while (recv(g_udp, buf, sizeof buf, MSG_DONTWAIT) >= 0) {
    }
    const size_t fds = OpenDescriptors();
    const size_t threads = Threads();
    {
        Session s(0x5a5a000000000000ull + ++g_sessions * 0x9e3779b97f4aull);
        s.Open();
        s.Run(data, size);
        s.Close();
    }
    Check(OpenDescriptors() == fds);
    // A joined thread may still be listed for a moment while the kernel lets it go.
    const auto end = Clock::now() + kDeadline;
    while (Threads() != threads && Clock::now() < end) std::this_thread::sleep_for(std::chrono::microseconds(100));
    Check(Threads() == threads);
    return 0;
}
