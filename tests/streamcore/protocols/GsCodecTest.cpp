#include <gtest/gtest.h>

#include <cstring>

#include "gs/FrameOrder.h"
#include "gs/GsCodec.h"
#include "gs/Reassembler.h"
#include "net/Frame.h"

using namespace Ostrel;
using namespace Ostrel::gs;

namespace {

std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& frame) {
    return std::vector<uint8_t>(frame.begin() + net::kFrameHeaderSize, frame.end());
}

GsConnect::XINPUT_GAMEPAD MakePad(uint32_t buttons, uint8_t lt, uint8_t rt, int16_t lx, int16_t ly,
                                  int16_t rx, int16_t ry) {
    GsConnect::XINPUT_GAMEPAD p{};
    p.wButtons = buttons;
    p.bLeftTrigger = lt;
    p.bRightTrigger = rt;
    p.sThumbLX = lx;
    p.sThumbLY = ly;
    p.sThumbRX = rx;
    p.sThumbRY = ry;
    return p;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// All datagrams of one frame.
std::vector<std::vector<uint8_t>> Fragments(uint32_t frameId, bool key,
                                            const std::vector<uint8_t>& data, uint32_t* seq) {
    std::vector<std::vector<uint8_t>> out;
    FragmentFrame(kUdpVideo, 42, seq, frameId, key, 1000 + frameId, data.data(), data.size(),
                  [&](std::vector<uint8_t> d) { out.push_back(std::move(d)); });
    return out;
}

Fragment Parse(const std::vector<uint8_t>& d) {
    Fragment f;
    EXPECT_TRUE(ParseFragment(d.data(), d.size(), &f));
    return f;
}

}  // namespace

TEST(GsCodec, PadKeepsEveryFieldIncludingExtremes) {
    const GsConnect::XINPUT_GAMEPAD pads[] = {
        MakePad(0, 0, 0, 0, 0, 0, 0),
        MakePad(GsConnect::GAMEPAD_A | GsConnect::GAMEPAD_DPAD_LEFT | GsConnect::GAMEPAD_Y, 255, 1,
                -32768, 32767, -1, 1),
        MakePad(0xFFFFFFFF, 128, 255, 12345, -12345, 32767, -32768),
    };
    for (const auto& in : pads) {
        Pad p;
        p.seq = 9;
        p.index = 3;
        p.pad = in;
        const auto payload = PayloadOf(EncodePadFrame(p));
        ASSERT_EQ(payload.size(), 22u);
        Pad out;
        ASSERT_TRUE(DecodePadBody(payload.data(), payload.size(), &out));
        EXPECT_EQ(out.seq, 9u);
        EXPECT_EQ(out.index, 3);
        EXPECT_EQ(std::memcmp(&out.pad, &in, sizeof in), 0);
        const auto dg = EncodePadDatagram(77, p);
        uint8_t kind;
        uint64_t token;
        ASSERT_TRUE(ParseDatagramHeader(dg.data(), dg.size(), &kind, &token));
        EXPECT_EQ(kind, kUdpPad);
        EXPECT_EQ(token, 77u);
        ASSERT_TRUE(ParsePadDatagram(dg.data(), dg.size(), &out));
        EXPECT_EQ(std::memcmp(&out.pad, &in, sizeof in), 0);
    }
}

TEST(GsCodec, HelloRoundTrips) {
    Hello h;
    h.udp = true;
    h.battleId = 55;
    h.userId = 7;
    h.gameId = 3;
    h.deviceId = "dev";
    h.loginToken = "tok";
    h.nickname = "Chun";
    h.width = 1280;
    h.height = 720;
    h.bitrate = 4096;
    h.fps = 30;
    h.clientType = 203;
    h.apiMajor = 4;
    h.apiMinor = 6;
    const auto payload = PayloadOf(EncodeHello(h));
    Hello out;
    ASSERT_TRUE(DecodeHello(payload.data(), payload.size(), &out));
    EXPECT_TRUE(out.udp);
    EXPECT_EQ(out.battleId, 55);
    EXPECT_EQ(out.loginToken, "tok");
    EXPECT_EQ(out.height, 720);
    EXPECT_EQ(out.clientType, 203);
    EXPECT_EQ(out.apiMinor, 6);
    for (size_t cut = 0; cut < payload.size(); cut += 7)
        EXPECT_FALSE(DecodeHello(payload.data(), cut, &out)) << "cut at " << cut;
}

TEST(GsCodec, FragmentsCarryTheWholeFrameWithinTheDatagramLimit) {
    uint32_t seq = 100;
    const auto data = Pattern(kFragmentPayload * 3 + 17, 5);
    const auto dgs = Fragments(8, true, data, &seq);
    ASSERT_EQ(dgs.size(), 4u);
    EXPECT_EQ(seq, 104u);
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < dgs.size(); ++i) {
        EXPECT_LE(dgs[i].size(), kMaxDatagram);
        const Fragment f = Parse(dgs[i]);
        EXPECT_EQ(f.seq, 100 + i);
        EXPECT_EQ(f.index, i);
        EXPECT_EQ(f.count, 4);
        EXPECT_EQ(f.frameSize, data.size());
        joined.insert(joined.end(), f.data, f.data + f.len);
    }
    EXPECT_EQ(joined, data);
}

TEST(GsCodec, InconsistentFragmentsAreRefused) {
    uint32_t seq = 0;
    const auto good = Fragments(1, false, Pattern(2500, 1), &seq);  // 3 fragments
    struct Case {
        const char* name;
        size_t offset;  // byte to change in the first fragment
        uint8_t value;
    };
    // Body offsets after the 12-byte header: seq 12, frame 16, index 20, count 22, flags 24,
    // time 25, size 33, data 37.
    const Case cases[] = {
        {"index beyond count", 21, 9},        {"count zero", 23, 0},
        {"count disagrees with size", 23, 5}, {"size above the limit", 33, 0x7F},
        {"size zero with count", 36, 0},
    };
    for (const auto& c : cases) {
        auto d = good[0];
        if (std::string(c.name) == "size zero with count") {
            d[33] = d[34] = d[35] = d[36] = 0;
        } else {
            d[c.offset] = c.value;
        }
        Fragment f;
        EXPECT_FALSE(ParseFragment(d.data(), d.size(), &f)) << c.name;
    }
    auto shortened = good[0];
    shortened.pop_back();
    Fragment f;
    EXPECT_FALSE(ParseFragment(shortened.data(), shortened.size(), &f)) << "length does not fit";
    uint8_t kind;
    uint64_t token;
    auto wrongMagic = good[0];
    wrongMagic[0] ^= 0xFF;
    EXPECT_FALSE(ParseDatagramHeader(wrongMagic.data(), wrongMagic.size(), &kind, &token));
    auto wrongKind = good[0];
    wrongKind[3] = 9;
    EXPECT_FALSE(ParseDatagramHeader(wrongKind.data(), wrongKind.size(), &kind, &token));
    EXPECT_FALSE(ParseDatagramHeader(good[0].data(), 11, &kind, &token));
}

// ---- Reassembler ----

class ReassemblerTest : public ::testing::Test {
protected:
    void Feed(const std::vector<uint8_t>& d, uint64_t now = 0) {
        dropped += re.Add(Parse(d), now, &out);
    }
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (const auto& c : out) ids.push_back(c.frameId);
        return ids;
    }
    Reassembler re;
    std::vector<CompleteFrame> out;
    uint32_t dropped = 0;
    uint32_t seq = 0;
};

TEST_F(ReassemblerTest, ReordersFragmentsAndKeepsKeyFlagAndTime) {
    const auto data = Pattern(3000, 9);
    auto dgs = Fragments(5, true, data, &seq);
    Feed(dgs[2]);
    Feed(dgs[0]);
    Feed(dgs[0]);  // duplicate
    EXPECT_TRUE(out.empty());
    Feed(dgs[1]);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, data);
    EXPECT_TRUE(out[0].key);
    EXPECT_EQ(out[0].captureUs, 1005u);
    EXPECT_EQ(dropped, 0u);
    Feed(dgs[1]);  // late fragment of a delivered frame
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(re.Pending(), 0u);
}

TEST_F(ReassemblerTest, IncompleteOlderFrameIsDroppedWhenANewerOneCompletes) {
    auto a = Fragments(1, true, Pattern(2500, 1), &seq);
    auto b = Fragments(2, false, Pattern(2500, 2), &seq);
    Feed(a[0]);
    Feed(a[1]);  // a misses its last fragment
    for (auto& d : b) Feed(d);
    EXPECT_EQ(Ids(), std::vector<uint32_t>{2});
    EXPECT_EQ(dropped, 1u);
    Feed(a[2]);  // too late now
    EXPECT_EQ(Ids(), std::vector<uint32_t>{2});
}

TEST_F(ReassemblerTest, ExpiresStaleFramesAndBoundsThoseInProgress) {
    auto a = Fragments(1, false, Pattern(2500, 1), &seq);
    Feed(a[0], 1000);
    EXPECT_EQ(re.Expire(1000 + Reassembler::kMaxAgeUs), 0u);
    EXPECT_EQ(re.Expire(1001 + Reassembler::kMaxAgeUs), 1u);
    EXPECT_EQ(re.Pending(), 0u);
    for (uint32_t id = 10; id < 10 + Reassembler::kMaxPending + 3; ++id)
        Feed(Fragments(id, false, Pattern(2500, uint8_t(id)), &seq)[0]);
    EXPECT_EQ(re.Pending(), Reassembler::kMaxPending);
    EXPECT_EQ(dropped, 3u);
}

TEST_F(ReassemblerTest, FragmentThatDisagreesWithTheFirstIsIgnored) {
    auto a = Fragments(3, false, Pattern(2500, 1), &seq);
    auto other = Fragments(3, true, Pattern(2500, 1), &seq);  // same id, key flag differs
    Feed(a[0]);
    Feed(other[1]);
    Feed(other[2]);
    EXPECT_TRUE(out.empty());
    Feed(a[1]);
    Feed(a[2]);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].key);
}

// Frame ids far apart (as a peer may send them) have no serial order: frames in progress must still
// come out whole and in order, and a jump of the numbering starts reassembly over.
TEST_F(ReassemblerTest, FarApartIdsStartOverInsteadOfBreakingTheOrder) {
    const uint32_t ids[] = {1, 0x40000001u, 0x80000001u, 0xC0000001u, 2, 0x40000002u, 0x80000002u, 0xC0000002u};
    for (uint32_t id : ids) Feed(Fragments(id, false, Pattern(2500, uint8_t(id)), &seq)[0]);
    EXPECT_LE(re.Pending(), 2u) << "only ids near one another are in progress together";
    // After the jumps, numbering goes on from the last id: its frames come out in order.
    const uint32_t base = 0xC0000003u;
    for (uint32_t id = base; id < base + 3; ++id)
        for (const auto& d : Fragments(id, id == base, Pattern(1300, uint8_t(id)), &seq)) Feed(d);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{base, base + 1, base + 2}));
    // A jump back to small ids (the peer restarted its count) is taken up as well.
    for (const auto& d : Fragments(5, true, Pattern(100, 5), &seq)) Feed(d);
    EXPECT_EQ(Ids().back(), 5u);
    EXPECT_EQ(re.Pending(), 0u);
}

// A late frame stays late even while a frame far ahead (but within the allowed distance) is in
// progress: it must not be taken for a jump and handed out again.
TEST_F(ReassemblerTest, LateFrameIsNotTakenForAJump) {
    for (const auto& d : Fragments(100, true, Pattern(100, 1), &seq)) Feed(d);
    const uint32_t ahead = 100 + uint32_t(Reassembler::kMaxIdJump) - 1;
    Feed(Fragments(ahead, false, Pattern(2500, 2), &seq)[0]);
    for (const auto& d : Fragments(99, false, Pattern(100, 3), &seq)) Feed(d);
    EXPECT_EQ(Ids(), std::vector<uint32_t>{100});
    EXPECT_EQ(re.Pending(), 1u);
}

// A step back in the numbering: a few frames back is a late or repeated frame, further back the
// sender counts anew and reassembly must follow it (holding on to the old last id dropped every
// frame of the new count for as long as it stayed behind).
TEST(ReassemblerOrder, StepsBackAreLateOnlyWithinTheLateWindow) {
    constexpr uint32_t kLate = uint32_t(kMaxLateFrames);
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;  // whole single-fragment frames, in arrival order
        std::vector<uint32_t> out;  // handed out
    };
    const Case cases[] = {
        {"in order", {1, 2, 3}, {1, 2, 3}},
        {"repeat and small step back dropped", {10, 11, 11, 9, 12}, {10, 11, 12}},
        {"last late one dropped", {1000, 1000 - kLate, 1001}, {1000, 1001}},
        {"restarted count followed", {5000, 5001, 0, 1, 2}, {5000, 5001, 0, 1, 2}},
        {"first one past the late window starts over", {1000, 999 - kLate, 1000 - kLate},
         {1000, 999 - kLate, 1000 - kLate}},
        {"count wrapping forward", {0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1}, {0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1}},
        {"16-bit counter wrapping", {65534, 65535, 0, 1}, {65534, 65535, 0, 1}},
    };
    for (const Case& c : cases) {
        Reassembler re;
        std::vector<CompleteFrame> out;
        uint32_t seq = 0;
        for (uint32_t id : c.ids)
            for (const auto& d : Fragments(id, false, Pattern(100, uint8_t(id)), &seq))
                re.Add(Parse(d), 0, &out);
        std::vector<uint32_t> ids;
        for (const auto& f : out) ids.push_back(f.frameId);
        EXPECT_EQ(ids, c.out) << c.name;
    }
}

// A restart of the count drops the frames in progress of the old one (they will not complete).
TEST(ReassemblerOrder, RestartDropsWhatIsInProgress) {
    Reassembler re;
    std::vector<CompleteFrame> out;
    uint32_t seq = 0;
    for (const auto& d : Fragments(500, true, Pattern(100, 1), &seq)) re.Add(Parse(d), 0, &out);
    EXPECT_EQ(re.Add(Parse(Fragments(501, false, Pattern(2500, 2), &seq)[0]), 0, &out), 0u);
    EXPECT_EQ(re.Pending(), 1u);
    const auto restart = Fragments(0, true, Pattern(2500, 3), &seq);
    EXPECT_EQ(re.Add(Parse(restart[0]), 0, &out), 1u) << "frame 501 given up";
    for (size_t i = 1; i < restart.size(); ++i) EXPECT_EQ(re.Add(Parse(restart[i]), 0, &out), 0u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].frameId, 0u);
    EXPECT_EQ(out[1].data, Pattern(2500, 3));
    EXPECT_EQ(re.Pending(), 0u);
}

// A numbering that went back only a little is followed as well: a key frame among the late ones
// completes and starts the order over, and so does a run of late frames too long for stragglers.
// A stray fragment of an old key frame does not disturb the frames in progress.
TEST(ReassemblerOrder, ALateKeyFrameOrALongLateRunStartsOver) {
    struct Sent {
        uint32_t id;
        bool key;
    };
    struct Case {
        const char* name;
        std::vector<Sent> frames;         // whole three-fragment frames, in arrival order
        std::vector<uint32_t> out;        // handed out
        std::vector<uint32_t> restarted;  // handed out with the restart mark
    };
    const Case cases[] = {
        {"three stragglers dropped", {{100, true}, {101, false}, {98, false}, {97, false}, {99, false}, {102, false}},
         {100, 101, 102}, {}},
        {"back by 40: the fourth late frame starts over",
         {{100, true}, {101, false}, {102, false}, {62, false}, {63, false}, {64, false}, {65, false}, {66, false}},
         {100, 101, 102, 65, 66}, {65}},
        {"back by 40 with a key frame: taken at once",
         {{100, true}, {101, false}, {61, true}, {62, false}}, {100, 101, 61, 62}, {61}},
        {"repeats do not make a run", {{100, true}, {101, false}, {101, false}, {101, false}, {101, false}, {101, false},
          {102, false}}, {100, 101, 102}, {}},
    };
    for (const Case& c : cases) {
        Reassembler re;
        std::vector<CompleteFrame> out;
        uint32_t seq = 0;
        for (const Sent& f : c.frames)
            for (const auto& d : Fragments(f.id, f.key, Pattern(3000, uint8_t(f.id)), &seq)) re.Add(Parse(d), 0, &out);
        std::vector<uint32_t> ids, restarted;
        for (const auto& f : out) {
            ids.push_back(f.frameId);
            if (f.restart) restarted.push_back(f.frameId);
            EXPECT_EQ(f.data, Pattern(3000, uint8_t(f.frameId))) << c.name;
        }
        EXPECT_EQ(ids, c.out) << c.name;
        EXPECT_EQ(restarted, c.restarted) << c.name;
    }

    // One fragment of an old key frame, repeated by the network while newer frames are on the way.
    Reassembler re;
    std::vector<CompleteFrame> out;
    uint32_t seq = 0;
    const auto old = Fragments(99, true, Pattern(3000, 1), &seq);
    for (const auto& d : old) re.Add(Parse(d), 0, &out);
    for (const auto& d : Fragments(100, false, Pattern(3000, 2), &seq)) re.Add(Parse(d), 0, &out);
    const auto next = Fragments(101, false, Pattern(3000, 3), &seq);
    uint32_t dropped = re.Add(Parse(next[0]), 0, &out);
    dropped += re.Add(Parse(old[1]), 0, &out);
    for (size_t i = 1; i < next.size(); ++i) dropped += re.Add(Parse(next[i]), 0, &out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].frameId, 101u);
    EXPECT_FALSE(out[2].restart);
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(re.Pending(), 0u);
}
