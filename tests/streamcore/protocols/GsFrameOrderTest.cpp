// The client's frame-id order on a TCP-mode session from a raw server that numbers its frames as
// each case says: late and repeated frames are dropped, a renumbered stream is followed (the old
// check held on to the last id and dropped every frame of a count that had gone back), and what
// reaches the decoder stays decodable (a P frame only right after its predecessor).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "GsTestPeers.h"
#include "gs/FrameOrder.h"
#include "gs/GsCodec.h"

using namespace Ostrel;
using namespace prototest;

namespace {

struct Sent {
    uint32_t id;
    bool key;
    bool shown;  // reaches the decoder
};

// A session on a raw server; each frame is followed by a countdown whose arrival shows that the
// client has dealt with the frame.
class FrameOrderSession {
public:
    explicit FrameOrderSession(I_VideoDecoder* video, I_AudioDecoder* audio = nullptr) {
        if (video) client.ResetDevices(video, GsConnect::ATTACH);
        if (audio) client.ResetDevices(audio, GsConnect::ATTACH);
        std::thread peer([&] {
            uint16_t type;
            std::vector<uint8_t> hello;
            if (raw.Accept() && raw.ReadFrame(&type, &hello)) raw.Write(gs::EncodeHelloAck(gs::HelloAck{}));
        });
        GsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = raw.Port();
        started = client.Start(d, &notify, 3000) != 0;
        peer.join();
    }
    ~FrameOrderSession() { client.Stop(false, 0); }

    // Sends one media unit and waits until the client has handled it.
    bool Send(uint16_t type, uint32_t id, bool key, const std::vector<uint8_t>& data) {
        gs::MediaUnit u;
        u.frameId = id;
        u.key = key;
        u.captureUs = GsServer::CaptureClockUs();
        u.data = data.data();
        u.len = data.size();
        const int32_t mark = ++marks;
        if (!raw.Write(gs::EncodeMedia(type, u)) || !raw.Write(gs::EncodeInts(gs::kCountdown, {1, mark, 0})))
            return false;
        return notify.w.WaitFor([&] {
            for (const auto& g : notify.got)
                if (g.type == GsConnect::GS_MSG_COUNTDOWN && g.countdown.count == mark) return true;
            return false;
        });
    }

    RawServer raw;
    RecordingGsNotify notify;
    GsConnect client;
    bool started = false;
    int32_t marks = 0;
};

std::string Describe(const std::vector<uint32_t>& ids) {
    std::string s;
    for (uint32_t id : ids) s += std::to_string(id) + " ";
    return s;
}

}  // namespace

TEST(GsFrameOrder, VideoIdsThatGoBackAreDroppedOrFollowed) {
    constexpr uint32_t kLate = uint32_t(gs::kMaxLateFrames);
    struct Case {
        const char* name;
        std::vector<Sent> frames;
    };
    const Case cases[] = {
        {"in order", {{1, true, true}, {2, false, true}, {3, false, true}}},
        {"repeats and small steps back dropped",
         {{10, true, true}, {11, false, true}, {11, false, false}, {9, false, false}, {12, false, true}}},
        {"the furthest late frame dropped", {{1000, true, true}, {1000 - kLate, false, false}, {1001, false, true}}},
        {"restarted count from a key frame followed",
         {{5000, true, true}, {5001, false, true}, {0, true, true}, {1, false, true}, {2, false, true}}},
        {"restarted count waits for its key frame",
         {{5000, true, true}, {5001, false, true}, {3, false, false}, {4, true, true}, {5, false, true}}},
        {"key frame after a gap starts over though it is behind",
         {{10, true, true}, {11, false, true}, {13, false, false}, {5, true, true}, {6, false, true}}},
        {"key frame a little behind: the numbering goes on from it",
         {{10, true, true}, {11, false, true}, {12, false, true}, {8, true, true}, {9, false, true},
          {13, false, false}, {14, true, true}, {15, false, true}}},
        {"a long run of late frames waits for a key frame",
         {{100, true, true}, {101, false, true}, {61, false, false}, {62, false, false}, {63, false, false},
          {64, false, false}, {65, false, false}, {66, true, true}, {67, false, true}}},
        {"count wrapping", {{0xFFFFFFFEu, true, true}, {0xFFFFFFFFu, false, true}, {0, false, true}, {1, false, true}}},
        {"16-bit counter wrapping",
         {{65534, true, true}, {65535, false, true}, {0, false, false}, {1, true, true}, {2, false, true}}},
        {"half the range away", {{7, true, true}, {7 + 0x80000000u, true, true}, {8 + 0x80000000u, false, true}}},
    };
    for (const Case& c : cases) {
        RecordingVideoDecoder decoder;
        FrameOrderSession s(&decoder);
        ASSERT_TRUE(s.started) << c.name;
        std::vector<uint32_t> shown;
        for (const Sent& f : c.frames) {
            ASSERT_TRUE(s.Send(gs::kVideo, f.id, f.key, TestUnit(f.id, f.key, 64))) << c.name;
            if (f.shown) shown.push_back(f.id);
        }
        // A key frame ahead of whatever the client took last ends the case: once it is decoded,
        // everything queued before it has been.
        const uint32_t end = c.frames.back().id + kLate + 1;
        ASSERT_TRUE(s.Send(gs::kVideo, end, true, TestUnit(end, true, 64))) << c.name;
        ASSERT_TRUE(decoder.w.WaitFor([&] { return !decoder.units.empty() && decoder.units.back().n == end; }))
            << c.name;
        std::lock_guard<std::mutex> lock(decoder.w.mutex());
        std::vector<uint32_t> decoded;
        for (size_t i = 0; i + 1 < decoder.units.size(); ++i) {
            EXPECT_TRUE(decoder.units[i].intact) << c.name;
            decoded.push_back(decoder.units[i].n);
        }
        EXPECT_EQ(Describe(decoded), Describe(shown)) << c.name;
    }
}

TEST(GsFrameOrder, AudioFollowsARestartedCountAndDropsLateFrames) {
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
        std::vector<uint32_t> played;
    };
    const Case cases[] = {
        {"late and repeated dropped", {20, 21, 21, 19, 22}, {20, 21, 22}},
        {"restarted count followed", {3000, 3001, 0, 1}, {3000, 3001, 0, 1}},
    };
    for (const Case& c : cases) {
        RecordingAudioDecoder decoder;
        FrameOrderSession s(nullptr, &decoder);
        ASSERT_TRUE(s.started) << c.name;
        auto unit = [](uint32_t id) {
            return std::vector<uint8_t>{uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
        };
        for (uint32_t id : c.ids) ASSERT_TRUE(s.Send(gs::kAudio, id, false, unit(id))) << c.name;
        const uint32_t end = c.ids.back() + uint32_t(gs::kMaxLateFrames) + 1;
        ASSERT_TRUE(s.Send(gs::kAudio, end, false, unit(end))) << c.name;
        ASSERT_TRUE(decoder.w.WaitFor([&] { return !decoder.units.empty() && decoder.units.back() == unit(end); }))
            << c.name;
        std::lock_guard<std::mutex> lock(decoder.w.mutex());
        std::vector<uint32_t> played;
        for (size_t i = 0; i + 1 < decoder.units.size(); ++i) {
            const auto& u = decoder.units[i];
            ASSERT_EQ(u.size(), 4u) << c.name;
            played.push_back((uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3]);
        }
        EXPECT_EQ(Describe(played), Describe(c.played)) << c.name;
    }
}

// The order itself, as the UDP path feeds it: a frame the reassembler marks as starting its order
// over is followed even when it is behind, but only a key frame makes it decodable; what is
// dropped or discarded is counted and asks for a key frame.
TEST(GsFrameOrder, VideoOrderFollowsARestartAndCountsWhatItDiscards) {
    struct Step {
        uint32_t id;
        bool key, restart;
        bool take;
        uint32_t lost;
        bool askKey;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"restart behind on a P frame waits for the key frame",
         {{100, true, false, true, 0, false}, {101, false, false, true, 0, false}, {61, false, true, false, 1, true},
          {62, false, false, false, 1, true}, {63, true, false, true, 0, false}, {64, false, false, true, 0, false}}},
        {"restart behind on a key frame is taken at once",
         {{100, true, false, true, 0, false}, {40, true, true, true, 0, false}, {41, false, false, true, 0, false}}},
        {"a gap loses the frames between and this one",
         {{10, true, false, true, 0, false}, {13, false, false, false, 3, true}, {14, true, false, true, 0, false}}},
        {"late and repeated frames are neither taken nor lost",
         {{10, true, false, true, 0, false}, {11, false, false, true, 0, false}, {11, false, false, false, 0, false},
          {9, false, false, false, 0, false}, {12, false, false, true, 0, false}}},
        {"nothing before the first key frame",
         {{5, false, false, false, 1, true}, {6, true, false, true, 0, false}}},
    };
    for (const Case& c : cases) {
        gs::VideoOrder order;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const gs::VideoOrder::Verdict v = order.Offer(s.id, s.key, s.restart);
            EXPECT_EQ(v.take, s.take) << c.name << " step " << i;
            EXPECT_EQ(v.lost, s.lost) << c.name << " step " << i;
            EXPECT_EQ(v.askKey, s.askKey) << c.name << " step " << i;
        }
    }
}
