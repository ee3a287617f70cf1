#include "gs/UdpMediaPath.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "net/IoThread.h"

namespace Ostrel::gs {

namespace {
constexpr uint64_t kHelloEveryUs = 100000;
constexpr uint64_t kPadRepeatEveryUs = 50000;
constexpr uint64_t kPadRepeatForUs = 500000;
constexpr size_t kMaxPadSlots = 8;
constexpr int kReceiveBuffer = 4 * 1024 * 1024;  // a key frame comes as a burst of datagrams
}  // namespace

UdpMediaPath::UdpMediaPath(asio::io_context& io, FrameHandler onFrame, LossHandler onVideoLoss)
    : socket_(io), onFrame_(std::move(onFrame)), onVideoLoss_(std::move(onVideoLoss)) {}

bool UdpMediaPath::Open(const asio::ip::udp::endpoint& server, uint64_t token) {
    token_ = token;
    asio::error_code ec;
    socket_.open(server.protocol(), ec);
    if (!ec) socket_.non_blocking(true, ec);
    if (ec) return false;
    socket_.set_option(asio::socket_base::receive_buffer_size(kReceiveBuffer), ec);  // best effort
    ec.clear();
    socket_.connect(server, ec);
    if (ec) return false;
    Receive();
    lastHelloUs_ = net::SteadyMicros();
    Send(EncodeUdpHello(token_));
    return true;
}

void UdpMediaPath::Close() {
    asio::error_code ec;
    socket_.close(ec);
}

bool UdpMediaPath::MarkReady() {
    if (ready_) return false;
    ready_ = true;
    return true;
}

UdpMediaPath::Counts UdpMediaPath::TakeCounts() {
    const Counts c = counts_;
    counts_ = Counts{};
    return c;
}

void UdpMediaPath::Tick(uint64_t nowUs) {
    if (!socket_.is_open()) return;
    if (!ready_ && nowUs - lastHelloUs_ >= kHelloEveryUs) {
        lastHelloUs_ = nowUs;
        Send(EncodeUdpHello(token_));
    }
    if (video_.Expire(nowUs) > 0) onVideoLoss_();
    audio_.Expire(nowUs);
    if (!ready_) return;
    for (PadSlot& slot : pads_) {
        if (nowUs - slot.changedUs <= kPadRepeatForUs && nowUs - slot.sentUs >= kPadRepeatEveryUs) {
            slot.sentUs = nowUs;
            Send(EncodePadDatagram(token_, slot.pad));
        }
    }
}

void UdpMediaPath::SendPad(const Pad& pad, uint64_t nowUs) {
    auto it = std::find_if(pads_.begin(), pads_.end(), [&](const PadSlot& s) { return s.pad.index == pad.index; });
    if (it == pads_.end()) {
        if (pads_.size() >= kMaxPadSlots) pads_.erase(pads_.begin());
        pads_.push_back({});
        it = pads_.end() - 1;
    }
    it->pad = pad;
    it->changedUs = it->sentUs = nowUs;
    Send(EncodePadDatagram(token_, pad));
}

void UdpMediaPath::OnDatagram(const uint8_t* p, size_t n) {
    uint8_t kind;
    uint64_t tok;
    if (!ParseDatagramHeader(p, n, &kind, &tok) || tok != token_) return;
    if (kind != kUdpVideo && kind != kUdpAudio) return;
    Fragment f;
    if (!ParseFragment(p, n, &f)) return;
    ++counts_.datagrams;
    if (!haveSeq_) {
        haveSeq_ = true;
        nextSeq_ = f.seq + 1;
    } else if (int32_t(f.seq - nextSeq_) >= 0) {
        counts_.lost += f.seq - nextSeq_;
        nextSeq_ = f.seq + 1;
    }
    const uint64_t now = net::SteadyMicros();
    std::vector<CompleteFrame> done;
    const bool video = kind == kUdpVideo;
    if ((video ? video_ : audio_).Add(f, now, &done) > 0 && video) onVideoLoss_();
    for (CompleteFrame& c : done) onFrame_(video, c, now);
}

void UdpMediaPath::Receive() {
    socket_.async_receive_from(asio::buffer(buf_), from_, [this](const asio::error_code& ec, size_t n) {
        if (ec == asio::error::operation_aborted || !socket_.is_open()) return;
        if (!ec) OnDatagram(buf_.data(), n);
        Drain();
        Receive();
    });
}

// A frame comes as a burst of datagrams: take what is queued in batches before going back to the
// reactor (a key frame is ~100 datagrams).
void UdpMediaPath::Drain() {
    constexpr unsigned kBatch = 32;
    for (int round = 0; round < 16 && socket_.is_open(); ++round) {
        mmsghdr msgs[kBatch];
        iovec iov[kBatch];
        for (unsigned i = 0; i < kBatch; ++i) {
            iov[i].iov_base = batch_[i].data();
            iov[i].iov_len = batch_[i].size();
            std::memset(&msgs[i], 0, sizeof msgs[i]);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::recvmmsg(socket_.native_handle(), msgs, kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) return;
        for (int i = 0; i < n; ++i) {
            // A truncated datagram is longer than the protocol allows: ParseDatagramHeader refuses
            // it by its length.
            const bool truncated = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
            OnDatagram(batch_[i].data(), truncated ? batch_[i].size() + 1 : msgs[i].msg_len);
        }
        if (unsigned(n) < kBatch) return;
    }
}

void UdpMediaPath::Send(const std::vector<uint8_t>& d) {
    if (!socket_.is_open()) return;
    asio::error_code ec;
    socket_.send(asio::buffer(d), 0, ec);
}

}  // namespace Ostrel::gs
