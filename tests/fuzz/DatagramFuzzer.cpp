// libFuzzer target: game-stream UDP datagrams and their reassembly.
//
// The input is a run of records: u8 milliseconds to advance the clock, u16 datagram length, the
// datagram. Each datagram goes through the header and body parsers as both ends use them; media
// fragments go on to one reassembler per kind (with the time-outs of the format) and the video
// frames to the delay statistics. Checked: a parsed fragment is consistent with its frame size,
// frames come out whole and in frame-id order, no more frames are in progress than allowed, the
// network-quality figure stays within its range.
//
// A last record with the length 0xFFFF turns the rest of the input into one frame, which is cut
// into fragments, delivered in an order (with repeats) taken from the first bytes and reassembled:
// it must come out once and unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FrameStream.h"
#include "gs/DelayStats.h"
#include "gs/FrameOrder.h"
#include "gs/GsCodec.h"
#include "gs/Reassembler.h"

namespace {

using namespace Ostrel;
using fuzz::Check;

void CheckFragment(const gs::Fragment& f, const uint8_t* datagram, size_t n) {
    Check(f.count >= 1 && f.count <= gs::kMaxFragments && f.index < f.count);
    Check(f.frameSize >= 1 && f.frameSize <= gs::kMaxUdpFrame);
    Check(f.len >= 1 && f.len <= gs::kFragmentPayload);
    Check(size_t(f.index) * gs::kFragmentPayload + f.len <= f.frameSize);
    Check(f.data >= datagram && f.data + f.len == datagram + n);
}

struct Stream {
    gs::Reassembler re;
    bool haveLast = false;
    uint32_t last = 0;

    void Add(const gs::Fragment& f, uint64_t now, gs::DelayStats* delay) {
        std::vector<gs::CompleteFrame> done;
        const uint32_t dropped = re.Add(f, now, &done);
        Check(done.size() <= 1);
        Check(re.Pending() <= gs::Reassembler::kMaxPending);
        if (delay && dropped) delay->AddLost(dropped);
        // A jump of the numbering (far either way, further back than a late frame can be, or a
        // long run of late frames) starts the reassembler over: the order begins anew.
        if (!re.HasDelivered()) haveLast = false;
        for (const gs::CompleteFrame& c : done) {
            Check(c.frameId == f.frameId && c.data.size() == f.frameSize);
            // In frame-id order, unless the order started over at this frame (a jump of the
            // numbering, a late key frame, a long run of late frames), which the frame says.
            const int32_t step = int32_t(c.frameId - last);
            Check(!haveLast || step > 0 || c.restart);
            Check(re.HasDelivered() && re.LastDelivered() == c.frameId);
            haveLast = true;
            last = c.frameId;
            if (delay) delay->AddFrame(c.captureUs, now);
        }
    }
};

void RoundTrip(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t orderBytes = size / 4;
    const uint8_t* order = data;
    const uint8_t* frame = data + orderBytes;
    const size_t frameLen = size - orderBytes;
    if (frameLen == 0) return;
    const uint64_t token = 0x0102030405060708ull;
    uint32_t seq = 7;
    std::vector<std::vector<uint8_t>> datagrams;
    gs::FragmentFrame(gs::kUdpVideo, token, &seq, 41, true, 123456, frame, frameLen,
                      [&](std::vector<uint8_t> d) { datagrams.push_back(std::move(d)); });
    Check(datagrams.size() == (frameLen + gs::kFragmentPayload - 1) / gs::kFragmentPayload);
    Check(seq == 7 + datagrams.size());

    // The delivery order: a permutation driven by the order bytes, each byte also asking for a
    // repeat of the datagram it moved.
    std::vector<size_t> sequence(datagrams.size());
    for (size_t i = 0; i < sequence.size(); ++i) sequence[i] = i;
    std::vector<size_t> deliveries;
    for (size_t i = 0; i < sequence.size(); ++i) {
        const uint8_t b = i < orderBytes ? order[i] : 0;
        const size_t j = i + b % (sequence.size() - i);
        std::swap(sequence[i], sequence[j]);
        deliveries.push_back(sequence[i]);
        if (b & 0x80) deliveries.push_back(sequence[i]);
    }
    gs::Reassembler re;
    std::vector<gs::CompleteFrame> done;
    for (size_t k : deliveries) {
        const std::vector<uint8_t>& d = datagrams[k];
        uint8_t kind;
        uint64_t tok;
        Check(d.size() <= gs::kMaxDatagram);
        Check(gs::ParseDatagramHeader(d.data(), d.size(), &kind, &tok) && kind == gs::kUdpVideo && tok == token);
        gs::Fragment f;
        Check(gs::ParseFragment(d.data(), d.size(), &f));
        CheckFragment(f, d.data(), d.size());
        Check(re.Add(f, 1000, &done) == 0);
    }
    Check(done.size() == 1 && done[0].frameId == 41 && done[0].key && done[0].captureUs == 123456);
    Check(done[0].data.size() == frameLen && std::memcmp(done[0].data.data(), frame, frameLen) == 0);
    Check(re.Pending() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Stream video, audio;
    gs::DelayStats delay;
    uint64_t now = 1000000;
    size_t pos = 0;
    unsigned records = 0;
    while (size - pos >= 3) {
        now += uint64_t(data[pos]) * 1000;
        const size_t n = net::GetU16(data + pos + 1);
        pos += 3;
        if (n == 0xFFFF) {
            RoundTrip(data + pos, size - pos);
            break;
        }
        if (size - pos < n) break;
        const uint8_t* d = data + pos;
        pos += n;

        video.re.Expire(now);
        audio.re.Expire(now);
        if (++records % 16 == 0) Check(delay.TakePeriod() <= gs::DelayStats::kLostMs);

        uint8_t kind;
        uint64_t token;
        if (!gs::ParseDatagramHeader(d, n, &kind, &token)) continue;
        Check(n >= gs::kUdpHeader && n <= gs::kMaxDatagram);
        Check(kind >= gs::kUdpVideo && kind <= gs::kUdpPad);
        if (kind == gs::kUdpVideo || kind == gs::kUdpAudio) {
            gs::Fragment f;
            if (!gs::ParseFragment(d, n, &f)) continue;
            CheckFragment(f, d, n);
            if (kind == gs::kUdpVideo)
                video.Add(f, now, &delay);
            else
                audio.Add(f, now, nullptr);
        } else if (kind == gs::kUdpPad) {
            gs::Pad pad;
            if (!gs::ParsePadDatagram(d, n, &pad)) continue;
            const std::vector<uint8_t> again = gs::EncodePadDatagram(token, pad);
            gs::Pad back;
            Check(gs::ParsePadDatagram(again.data(), again.size(), &back));
            Check(back.seq == pad.seq && back.index == pad.index &&
                  std::memcmp(&back.pad, &pad.pad, sizeof pad.pad) == 0);
        }
    }
    Check(delay.TakePeriod() <= gs::DelayStats::kLostMs);
    return 0;
}
