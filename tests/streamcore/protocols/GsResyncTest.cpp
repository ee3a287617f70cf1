// A game server that renumbers its video frames mid-session, by a little or by a lot, over TCP and
// over UDP: the client must get its picture back within a few frames and one key-frame round trip.
// The old order dropped every frame as late until the new numbers passed the old last one, and
// took a key frame among them only as a sign that a key frame was needed.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "GsTestPeers.h"
#include "gs/FrameOrder.h"
#include "gs/GsCodec.h"

using namespace Ostrel;
using namespace prototest;

namespace {

// Numbers its frames as the test says and, like a game server, makes its next frame a key frame
// when the client asked for one. Every video frame is followed by an audio frame that marks it:
// once the client's audio decoder has the mark, the client has dealt with the frame (both travel
// the same way, in order).
class ScriptedGameServer {
public:
    explicit ScriptedGameServer(bool udp) : udp_(udp) {
        udpSock_.open(asio::ip::udp::v4());
        udpSock_.bind({asio::ip::make_address("127.0.0.1"), 0});
        client.ResetDevices(&video, GsConnect::ATTACH);
        client.ResetDevices(&audio, GsConnect::ATTACH);
        std::thread peer([&] { handshake = Handshake(); });
        GsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = raw_.Port();
        d.udpPort = udp ? 1 : 0;  // any non-zero value: the server names its port in its answer
        started = client.Start(d, &notify, 5000) != 0;
        peer.join();
        started = started && handshake;
    }
    ~ScriptedGameServer() { client.Stop(false, 0); }

    // Sends one video frame, a key frame when asked for since the last one; waits until the
    // client has handled it and, when decodedBy is set, until the decoder has had that many
    // units (the video thread is not left behind: its queue would overflow on a loaded machine).
    // False on a broken session.
    bool Send(uint32_t id, bool key, bool* sentKey, size_t decodedBy = 0) {
        DrainRequests();
        key = key || keyOwed_;
        keyOwed_ = false;
        if (sentKey) *sentKey = key;
        const auto unit = TestUnit(id, key, 3000);
        if (!SendUnit(gs::kVideo, id, key, unit)) return false;
        const uint32_t mark = ++marks_;
        const std::vector<uint8_t> m{uint8_t(mark >> 24), uint8_t(mark >> 16), uint8_t(mark >> 8), uint8_t(mark)};
        if (!SendUnit(gs::kAudio, mark, false, m)) return false;
        return audio.w.WaitFor([&] { return audio.units.size() >= mark; }) && (decodedBy == 0 || WaitDecoded(decodedBy));
    }

    int KeyRequests() const { return requests_; }

    // The frame numbers the decoder got, in order.
    std::vector<uint32_t> Decoded() {
        std::lock_guard<std::mutex> lock(video.w.mutex());
        std::vector<uint32_t> ids;
        for (const auto& u : video.units) ids.push_back(u.n);
        return ids;
    }
    // Whether the decoder's unit at position i is a key frame.
    bool KeyAt(size_t i) {
        std::lock_guard<std::mutex> lock(video.w.mutex());
        return i < video.units.size() && video.units[i].key;
    }
    // Waits until the decoder has had n units (it runs on a thread of its own).
    bool WaitDecoded(size_t n) {
        return video.w.WaitFor([&] { return video.units.size() >= n; });
    }

    RecordingVideoDecoder video;
    RecordingAudioDecoder audio;
    RecordingGsNotify notify;
    GsConnect client;
    bool started = false;
    bool handshake = false;

private:
    static constexpr uint64_t kToken = 0x5EED;

    bool Handshake() {
        uint16_t type;
        std::vector<uint8_t> hello;
        if (!raw_.Accept() || !raw_.ReadFrame(&type, &hello) || type != gs::kHello) return false;
        gs::HelloAck ack;
        ack.token = kToken;
        if (udp_) ack.udpPort = udpSock_.local_endpoint().port();
        if (!raw_.Write(gs::EncodeHelloAck(ack))) return false;
        if (!udp_) return true;
        // The client's UDP hello names its media address.
        udpSock_.non_blocking(true);
        const bool got = PollUntil([&] {
            uint8_t buf[64];
            asio::error_code ec;
            const size_t n = udpSock_.receive_from(asio::buffer(buf), clientUdp_, 0, ec);
            uint8_t kind;
            uint64_t token;
            return !ec && gs::ParseDatagramHeader(buf, n, &kind, &token) && kind == gs::kUdpHello &&
                   token == kToken;
        });
        return got && raw_.Write(gs::EncodeEmpty(gs::kUdpReady));
    }

    bool SendUnit(uint16_t type, uint32_t id, bool key, const std::vector<uint8_t>& data) {
        const uint64_t capture = GsServer::CaptureClockUs();
        if (!udp_) {
            gs::MediaUnit u;
            u.frameId = id;
            u.key = key;
            u.captureUs = capture;
            u.data = data.data();
            u.len = data.size();
            return raw_.Write(gs::EncodeMedia(type, u));
        }
        bool ok = true;
        gs::FragmentFrame(type == gs::kVideo ? gs::kUdpVideo : gs::kUdpAudio, kToken, &dgSeq_, id, key, capture,
                          data.data(), data.size(), [&](std::vector<uint8_t> d) {
                              asio::error_code ec;
                              udpSock_.send_to(asio::buffer(d), clientUdp_, 0, ec);
                              ok = ok && !ec;
                          });
        return ok;
    }

    // Reads what the client sent on TCP so far (pings, key-frame requests).
    void DrainRequests() {
        asio::error_code ec;
        while (raw_.socket().available(ec) > 0 && !ec) {
            uint16_t type;
            std::vector<uint8_t> payload;
            if (!raw_.ReadFrame(&type, &payload)) return;
            uint64_t t;
            if (type == gs::kPing && gs::DecodeU64(payload.data(), payload.size(), &t))
                raw_.Write(gs::EncodeU64(gs::kPong, t));  // the link stays up in UDP mode too
            if (type == gs::kKeyframeRequest) {
                ++requests_;
                keyOwed_ = true;
            }
        }
    }

    const bool udp_;
    RawServer raw_;
    asio::io_context io_;
    asio::ip::udp::socket udpSock_{io_};
    asio::ip::udp::endpoint clientUdp_;
    uint32_t dgSeq_ = 0;
    uint32_t marks_ = 0;
    int requests_ = 0;
    bool keyOwed_ = false;
};

struct Jump {
    const char* name;
    uint32_t back;  // how far the numbering goes back after frame 1009
};

}  // namespace

class GsResync : public ::testing::TestWithParam<bool> {};

// Frames 1000 ... 1009, then the server counts again from 1010 - back with P frames (its encoder
// goes on), answering requests with key frames. The picture is back (a key frame decoded) within
// kLongLateRun + 2 frames of the jump, and goes on from there without a gap.
TEST_P(GsResync, PictureComesBackSoonAfterTheServerRenumbers) {
    const Jump jumps[] = {{"back by 5", 5}, {"back by 40", 40}, {"back by the whole late window", 64},
                          {"back by 1000", 1000}};
    for (const Jump& j : jumps) {
        ScriptedGameServer s(GetParam());
        ASSERT_TRUE(s.started) << j.name;
        for (uint32_t id = 1000; id < 1010; ++id)
            ASSERT_TRUE(s.Send(id, id == 1000, nullptr, id - 999)) << j.name;

        // The server renumbers: P frames until it is asked for a key frame.
        uint32_t id = 1010 - j.back;
        uint32_t sentAfterJump = 0;
        bool back = false;
        std::vector<uint32_t> keysSent;
        while (!back && sentAfterJump < 200) {
            bool key = false;
            ASSERT_TRUE(s.Send(id, false, &key)) << j.name;
            if (key) keysSent.push_back(id);
            ++sentAfterJump;
            ++id;
            // A key frame handed to the decoder comes out there: wait for it rather than guess.
            back = key && s.WaitDecoded(11) && s.Decoded().back() == id - 1;
        }
        EXPECT_TRUE(back) << j.name << ": no picture after " << sentAfterJump << " frames";
        // The request goes out on the client's network thread after the frame that caused it, so
        // the server may send one more P frame before it sees the request; the frame after that is
        // a key frame.
        EXPECT_LE(sentAfterJump, gs::kLongLateRun + 2) << j.name;
        EXPECT_GE(s.KeyRequests(), 1) << j.name;
        // What reaches the decoder after the jump starts at a key frame and goes on from it.
        const uint32_t firstBack = id - 1;
        for (size_t k = 0; k < 5; ++k) ASSERT_TRUE(s.Send(id++, false, nullptr, 12 + k)) << j.name;
        const auto decoded = s.Decoded();
        ASSERT_EQ(decoded.size(), 16u) << j.name;
        EXPECT_TRUE(s.KeyAt(10)) << j.name;
        for (size_t i = 10; i < decoded.size(); ++i) EXPECT_EQ(decoded[i], firstBack + uint32_t(i - 10)) << j.name;
    }
}

// The server's own key frame (its next group of pictures) right after the jump ends the late run
// at once, without waiting for the run to grow long.
TEST_P(GsResync, AKeyFrameAmongLateOnesIsTakenAtOnce) {
    ScriptedGameServer s(GetParam());
    ASSERT_TRUE(s.started);
    for (uint32_t id = 1000; id < 1010; ++id) ASSERT_TRUE(s.Send(id, id == 1000, nullptr, id - 999));
    ASSERT_TRUE(s.Send(970, false, nullptr));
    ASSERT_TRUE(s.Send(971, true, nullptr, 11));
    ASSERT_TRUE(s.Send(972, false, nullptr, 12));
    const auto decoded = s.Decoded();
    ASSERT_EQ(decoded.size(), 12u);
    EXPECT_EQ(decoded[10], 971u);
    EXPECT_EQ(decoded[11], 972u);
}

INSTANTIATE_TEST_SUITE_P(Transport, GsResync, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Udp" : "Tcp"; });
