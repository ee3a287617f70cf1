// The game server end to end: the streaming library's GsConnect (a fighter's half) against the
// simulator: who may play, the countdown, the fight's video and sound, pad input, the end of the
// game (game over, kick), control messages, UDP mode and hostile peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>

#include "FFMpegAACDecoder.h"
#include "FFMpegH264Decoder.h"
#include "AlsRecorder.h"
#include "FrameStamp.h"
#include "GsConnect.h"
#include "SimFixture.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;
using Ostrel::GsConnect;

// A client that plays by itself. The library's callbacks record messages, pictures and sound under
// mu and signal cv; waitFor checks its condition under the same lock, so a test can follow the
// stream without sleeping for fixed times.
class Fighter : public Ostrel::I_GsNotify, public Ostrel::I_VideoRender, public Ostrel::I_AudioPlayer {
public:
    // The decoders' output formats set the units below: RGBA pictures of 1280 x 720, and stereo
    // 16-bit sound, which is 44100 * 2 * 2 = 176400 bytes a second.
    Fighter() : video(1280, 720, Ostrel::OUT_VIDEO_RGBA8888, 1), audio(2, 44100, Ostrel::OUT_AUDIO_PCM_S16) {
        // The casts pick the interface that is being attached, since this object implements both
        // the video and the audio output.
        conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), GsConnect::ATTACH);
        conn.ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), GsConnect::ATTACH);
        conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), GsConnect::ATTACH);
        conn.ResetDevices(static_cast<Ostrel::I_AudioDecoder*>(&audio), GsConnect::ATTACH);
    }
    ~Fighter() override {
        // The connection is stopped before anything is detached, so devices are not taken from a
        // running stream. Detaching is needed because members are destroyed in reverse order: conn
        // is declared first and goes last, after the decoders, the mutex and the lists that its
        // callbacks use.
        conn.Stop(false, 1000);
        conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), GsConnect::DETACH);
        conn.ResetDevices(static_cast<Ostrel::I_AudioDecoder*>(&audio), GsConnect::DETACH);
        conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(this), GsConnect::DETACH);
        conn.ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(this), GsConnect::DETACH);
    }
    void OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) override {
        std::lock_guard<std::mutex> lock(mu);
        // Types 1 and 2 both carry a 32-bit reason and end the session: the tests see 1 for a
        // rejection and 2 for a game over, a kick or a lost link. The payloads are copied here, so
        // nothing kept depends on the pointer after the call.
        if ((type == 1 || type == 2) && data) ends.emplace_back(type, *static_cast<const int32_t*>(data));
        if (type == 12 && data) countdowns.push_back(*static_cast<const Ostrel::gs_countdown_t*>(data));
        if (type == 11 && data) stats.push_back(*static_cast<const Ostrel::gs_statistics_t*>(data));
        cv.notify_all();
    }
    void OnSendMessage(Ostrel::MSG_DATA_TYPE, const void*) override {}
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override {
        std::lock_guard<std::mutex> lock(mu);
        // Only full-size pictures count, so a test that waits for frames also checks the size.
        if (out->width == 1280 && out->height == 720) ++frames;
        stamp::FrameStamp st;
        // A picture whose stamp can't be read leaves the last good one in place. Stamp and decode
        // time are stored together, so they belong to the same picture.
        if (stamp::ReadFrame(out->data, out->stride, out->width, out->height, &st)) {
            lastStamp = st;
            lastStampDecodedUs = out->decodedUs;
        }
        cv.notify_all();
    }
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override {
        std::lock_guard<std::mutex> lock(mu);
        audioBytes += out->length;
        cv.notify_all();
    }
    // Waits up to 30 s, sending a pad state every 100 ms when asked so the fighter is not kicked.
    // The room renders, stamps and encodes every picture and the test decodes it, all in this
    // process: on two loaded cores, and slower still under a sanitizer, a second of pictures can
    // take longer than the 8 s this once allowed.
    bool waitFor(const std::function<bool()>& cond, bool keepPlaying = true) {
        // 300 rounds of at most 100 ms make the 30 seconds. The condition runs with mu held, so it
        // must not lock mu itself.
        for (int i = 0; i < 300; ++i) {
            {
                std::unique_lock<std::mutex> lock(mu);
                // A condition met within the first 100 ms returns before any pad state is sent.
                if (cv.wait_for(lock, 100ms, cond)) return true;
            }
            // The lock is already released here, so callbacks can go on recording while the pad
            // state is sent. Tests that count pad states, or want a silent fighter, pass false.
            if (keepPlaying) {
                GsConnect::XINPUT_GAMEPAD pad{};
                pad.wButtons = (i % 2) ? 0x0008 : 0;  // right, released
                conn.SendGamePadEvent(0, pad);
            }
        }
        return false;
    }
    // Takes no lock: callers use it inside a waitFor condition, where mu is already held.
    bool ended(int type, int reason) {
        for (auto& e : ends)
            if (e.first == type && e.second == reason) return true;
        return false;
    }

    GsConnect conn;
    Ostrel::FFMpegH264Decoder video;
    Ostrel::FFMpegAACDecoder audio;
    std::mutex mu;
    std::condition_variable cv;
    int frames = 0;
    size_t audioBytes = 0;
    // Type and reason of each end message, in order of arrival.
    std::vector<std::pair<int, int>> ends;
    std::vector<Ostrel::gs_countdown_t> countdowns;
    std::vector<Ostrel::gs_statistics_t> stats;
    stamp::FrameStamp lastStamp;  // of the newest picture whose stamp could be read
    // Compared with PadSentTimeUs, to show that input went out before the picture that reflects
    // it.
    int64_t lastStampDecodedUs = 0;
};

class GameServerTest : public SimFixture {
protected:
    void adjust(sim::Options& o) override {
        o.game = true;
        o.rtmp = false;
        // This is the count the first countdown message is expected to carry.
        o.countdownSeconds = 2;
        // Short enough for the silent fighter's test, yet well above the 100 ms between the pad
        // states that waitFor sends.
        o.kickAfterMs = 1500;
    }
    // What a client needs to identify itself to the game server: the account, the battle it was
    // called to, and the device and token of its login.
    struct Me {
        int id = 0, battle = 0;
        std::string device, token;
    };
    // Logs in and signs up for arena 101: the queue head becomes P1 of a called battle.
    Me fighterOf101(const std::string& device) {
        Me me;
        me.device = device;
        me.token = login(device);
        me.id = world().accountOfDevice(device);
        std::string msg;
        EXPECT_EQ(world().joinQueue(me.id, 101, &msg), 0);
        sim::Arena a;
        world().arena(101, &a);
        me.battle = a.battle.id;
        return me;
    }
    GsConnect::Description describe(const Me& me, bool udp = false) {
        GsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = static_cast<uint16_t>(sim_->endpoints().gsTcp);
        // UDP uses the same number as the TCP port; 0 selects plain TCP.
        d.udpPort = udp ? d.port : 0;
        d.width = 1280;
        d.height = 720;
        d.bitrate = 2000;
        d.fps = 30;
        d.gameId = 1;
        d.battleId = me.battle;
        d.userId = me.id;
        d.deviceId = me.device;
        d.loginToken = me.token;
        d.nickname = "me";
        return d;
    }
};

TEST_F(GameServerTest, FighterGetsCountdownFightAndGameOver) {
    Me me = fighterOf101("dev-g1");
    Fighter f;
    // GsConnect's Start returns nonzero on success, unlike AlsConnect's, which returns 0.
    ASSERT_NE(f.conn.Start(describe(me), &f, 3000), 0);
    ASSERT_TRUE(f.waitFor([&] { return !f.countdowns.empty(); }));
    EXPECT_EQ(f.countdowns[0].start, 1);
    EXPECT_EQ(f.countdowns[0].count, 2);
    EXPECT_EQ(f.countdowns[0].redAt, 3);
    // 44100 bytes is a quarter of a second of sound at 176400 bytes a second; 30 pictures are
    // about one second at 30 fps.
    ASSERT_TRUE(f.waitFor([&] { return f.frames >= 30 && f.audioBytes > 44100; }));
    sim::Arena a;
    world().arena(101, &a);
    EXPECT_EQ(a.battle.phase, 1) << "the fight runs";

    ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":1,"text":"CPU wins"})").ret(), 0);
    // Type 2 with reason 9 is how a battle ended over the control interface reaches the fighter.
    ASSERT_TRUE(f.waitFor([&] { return f.ended(2, 9); }));
}

// The client's whole road: sign up on the live server, be called as P1 (phase 0), connect the game
// with what the arena update says, count down, fight (phase 1), game over, result to the viewers.
TEST_F(GameServerTest, WholeRoadFromTheQueueToGameOver) {
    std::string token = login("dev-road");
    int id = world().accountOfDevice("dev-road");
    Recorder rec;
    Ostrel::AlsConnect als;
    Ostrel::AlsConnect::Description ad;
    ad.host = "127.0.0.1";
    ad.port = static_cast<uint16_t>(sim_->endpoints().als);
    ad.userId = id;
    ad.deviceId = "dev-road";
    ad.loginToken = token;
    ASSERT_EQ(als.Start(ad, &rec, 3000), 0);
    // JoinQueue takes no arena, so the arena has to be chosen first.
    ASSERT_EQ(als.SwitchArena(101), 0);
    ASSERT_EQ(als.JoinQueue(), 0);

    // The shared pointer keeps the parsed document alive while the caller walks through its
    // values.
    auto json = [](const Received& m) {
        auto d = std::make_shared<rapidjson::Document>();
        d->Parse(m.text.c_str());
        return d;
    };
    Received called;
    // Other arena updates may come first, so the wait filters for the one that calls this account:
    // phase 0, two players, and the account in the first place. IsObject is tested first because
    // indexing anything else would be invalid.
    ASSERT_TRUE(rec.wait(9, &called, [&](const Received& m) {
        auto d = json(m);
        return d->IsObject() && (*d)["arena"]["battle"]["phase"].GetInt() == 0 &&
               (*d)["arena"]["battle"]["player"].Size() == 2 &&
               (*d)["arena"]["battle"]["player"][0]["account_id"].GetInt() == id;
    }));
    auto d = json(called);
    // A reference into d, which therefore has to stay alive while the address and bitrate are
    // read.
    const auto& arena = (*d)["arena"]["arena"];
    Me me{id, (*d)["arena"]["battle"]["id"].GetInt(), "dev-road", token};
    GsConnect::Description gd = describe(me);
    // Address, port and bitrate come from the message and replace the values of describe, so the
    // test shows that the arena update alone is enough to find the game.
    gd.host = arena["gs_ip"].GetString();
    gd.port = static_cast<uint16_t>(arena["gs_port"].GetInt());
    gd.bitrate = arena["bitrate"].GetInt();

    Fighter f;
    ASSERT_NE(f.conn.Start(gd, &f, 3000), 0);
    ASSERT_TRUE(f.waitFor([&] { return !f.countdowns.empty(); }));
    EXPECT_TRUE(rec.wait(9, nullptr, [&](const Received& m) { return (*json(m))["arena"]["battle"]["phase"].GetInt() == 1; }));
    ASSERT_TRUE(f.waitFor([&] { return f.frames >= 30; }));

    ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":0,"text":"you win"})").ret(), 0);
    ASSERT_TRUE(f.waitFor([&] { return f.ended(2, 9); }));
    Received result;
    // The viewers' connection gets the result as message type 10, with the text given to
    // end_battle.
    ASSERT_TRUE(rec.wait(10, &result));
    EXPECT_EQ(result.text, "you win");
    als.Stop(false, 0);
}

// Input end to end: the pictures a fighter gets carry the sequence number of its last pad state
// that the game applied, and the connection knows when that state went out (TCP and UDP).
TEST_F(GameServerTest, PicturesCarryTheLastAppliedPadStateOfTheFighter) {
    for (bool udp : {false, true}) {
        SCOPED_TRACE(udp ? "udp" : "tcp");
        // Each pass logs in with its own device and so plays a battle of its own.
        Me me = fighterOf101(udp ? "dev-seq-u" : "dev-seq-t");
        Fighter f;
        ASSERT_NE(f.conn.Start(describe(me, udp), &f, 3000), 0);
        ASSERT_TRUE(f.waitFor([&] { return f.frames >= 10; }));
        // The waits above sent pad states; one more, then hold still until a picture shows it.
        GsConnect::XINPUT_GAMEPAD pad{};
        pad.wButtons = 0x1000;  // A
        ASSERT_EQ(f.conn.SendGamePadEvent(0, pad), 0);
        uint16_t shown = 0;
        ASSERT_TRUE(f.waitFor(
            [&] {
                // Holds once the newest stamp shows the last state sent: the sequence is known to
                // the connection, and the one after it has no send time yet. If the press of A
                // were number 6, a picture showing 5 would not do, because 6 has a send time; one
                // showing 6 would, because 7 has none. The cast makes 65535 + 1 wrap to 0, as a
                // 16-bit sequence does.
                shown = f.lastStamp.padSeq[0];
                return shown != 0 && f.conn.PadSentTimeUs(shown) != 0 &&
                       f.conn.PadSentTimeUs(static_cast<uint16_t>(shown + 1)) == 0;
            },
            false))
            << "last shown sequence " << shown;
        EXPECT_LE(f.conn.PadSentTimeUs(shown), f.lastStampDecodedUs) << "sent before the picture showing it";
        EXPECT_EQ(f.lastStamp.padSeq[1], 0) << "P2 is the computer and sends nothing";
        // Frees the arena, so the next pass is called to a new battle.
        ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":0,"text":"done"})").ret(), 0);
        ASSERT_TRUE(f.waitFor([&] { return f.ended(2, 9); }));
    }
}

TEST_F(GameServerTest, OnlyTheBattlesFightersMayPlay) {
    Me me = fighterOf101("dev-g2");
    std::string viewerToken = login("dev-viewer");
    Me viewer{world().accountOfDevice("dev-viewer"), me.battle, "dev-viewer", viewerToken};
    // The first three descriptions are the real fighter's with a single field changed, so a
    // refusal can only come from that field. The last is a valid login that is not part of the
    // battle.
    struct Case { const char* what; GsConnect::Description d; };
    std::vector<Case> cases;
    cases.push_back({"a battle that is not running", describe(me)});
    cases.back().d.battleId = me.battle + 100;
    cases.push_back({"a wrong token", describe(me)});
    cases.back().d.loginToken = "ffffffffffffffffffffffffffffffff";
    cases.push_back({"another device", describe(me)});
    cases.back().d.deviceId = "dev-viewer";
    cases.push_back({"a viewer who is not a fighter", describe(viewer)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fighter f;
        // 0 means that no session was opened.
        EXPECT_EQ(f.conn.Start(c.d, &f, 3000), 0);
    }
    Fighter ok;
    // The unchanged description must still work after the refusals. This shows that it was valid
    // to begin with and that the failed tries did not take up the fighter's place.
    EXPECT_NE(ok.conn.Start(describe(me), &ok, 3000), 0);
}

TEST_F(GameServerTest, SilentFighterIsKicked) {
    Me me = fighterOf101("dev-g3");
    Fighter f;
    ASSERT_NE(f.conn.Start(describe(me), &f, 3000), 0);
    // No pad states are sent while waiting, so the 1500 ms limit runs out and the kick arrives as
    // reason 4.
    ASSERT_TRUE(f.waitFor([&] { return f.ended(2, 4); }, false));
    sim::Arena a;
    world().arena(101, &a);
    // Either the arena has no battle any more or somebody else holds the first slot; both count.
    // hasBattle is tested first, so the fighters are read only when there is a battle.
    EXPECT_FALSE(a.hasBattle && a.battle.fighters[0].accountId == me.id) << "the kicked fighter lost its slot";
}

TEST_F(GameServerTest, ControlMessagesReachTheFighter) {
    Me me = fighterOf101("dev-g4");
    Fighter f;
    // Set before Start so that it applies from the beginning of the session.
    f.conn.SetStatisticInterval(500);
    ASSERT_NE(f.conn.Start(describe(me), &f, 3000), 0);
    ASSERT_TRUE(f.waitFor([&] { return f.frames >= 20; }));

    ApiReply r = control("game", R"({"arena_id":101,"message":"countdown","start":1,"count":12,"red":3})");
    EXPECT_EQ(r.doc["delivered"].GetInt(), 1);
    // The count of 12 tells this message from the regular countdown of 2 that started the fight.
    ASSERT_TRUE(f.waitFor([&] { return !f.countdowns.empty() && f.countdowns.back().count == 12; }));

    control("game", R"({"arena_id":101,"message":"statistics","lag_ms":400})");
    ASSERT_TRUE(f.waitFor([&] {
        // Looks through every report so far, since the one showing the lag need not be the newest.
        for (auto& s : f.stats)
            if (s.network_quality > 48) return true;
        return false;
    }));

    control("game", R"({"arena_id":101,"message":"rejected","reason":7})");
    // A rejection arrives as type 1 and carries the reason given in the request, while a game over
    // is type 2.
    ASSERT_TRUE(f.waitFor([&] { return f.ended(1, 7); }));
}

TEST_F(GameServerTest, UdpModeStreamsToo) {
    Me me = fighterOf101("dev-g5");
    Fighter f;
    ASSERT_NE(f.conn.Start(describe(me, true), &f, 3000), 0);
    ASSERT_TRUE(f.waitFor([&] { return f.frames >= 30 && f.audioBytes > 0; }));
    f.conn.ResetVideoBitrate(600);
    int before = f.frames;
    // Counts from the number seen just after the bitrate change, so older pictures can't satisfy
    // it.
    EXPECT_TRUE(f.waitFor([&] { return f.frames >= before + 15; })) << "still streaming after a re-target";
}

TEST_F(GameServerTest, HostilePeersDoNotDisturbAFight) {
    Me me = fighterOf101("dev-g6");
    Fighter f;
    ASSERT_NE(f.conn.Start(describe(me), &f, 3000), 0);
    ASSERT_TRUE(f.waitFor([&] { return f.frames >= 10; }));
    // The explicit length of 6 is needed because of the zero bytes: built from a plain literal,
    // the second string would be empty and the first would stop after four bytes.
    const std::string junk[] = {std::string("\xff\xff\xff\xff\x00\x01", 6), std::string("\x00\x00\x00\x00\x00\x20", 6),
                                std::string(5000, '\x7f')};
    for (const std::string& j : junk) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(sim_->endpoints().gsTcp));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_GT(write(fd, j.data(), j.size()), 0);
        // Limits the read to 3 seconds, so a server that keeps the connection open can't hang the
        // test.
        timeval tv{3, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[64];
        // 0 is an orderly close and -1 an error such as a reset; a positive result would mean that
        // the server answered the junk.
        EXPECT_LE(read(fd, buf, sizeof buf), 0) << "dropped";
        close(fd);
        // Datagrams of nobody's session are ignored.
        int u = socket(AF_INET, SOCK_DGRAM, 0);
        // Goes to the same port number over UDP. The cap of 1400 bytes keeps the long string
        // within one ordinary Ethernet packet.
        sendto(u, j.data(), std::min<size_t>(j.size(), 1400), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        close(u);
    }
    int before = f.frames;
    EXPECT_TRUE(f.waitFor([&] { return f.frames >= before + 15; }));
    // Checked after 15 more pictures: the fighter's session neither stalled nor received an end
    // message.
    EXPECT_TRUE(f.ends.empty());
}

}  // namespace
// The control state reports, for the running battle, the last pad state each fighter's session
// delivered, how many and how long ago, and the latest buttons in order: what a client's input
// did in the game, over either transport.
TEST_F(GameServerTest, ControlStateReportsEachFightersLastPadState) {
    for (bool udp : {false, true}) {
        SCOPED_TRACE(udp ? "udp" : "tcp");
        Me me = fighterOf101(udp ? "dev-pad-udp" : "dev-pad-tcp");
        // Fetches the state anew on each call and returns a pointer into *doc, valid only until
        // that document is parsed again. The result is null if the reply is not JSON, if arena 101
        // is not running this very battle, or if the slot has no pad entry. HasMember comes before
        // the lookup because rapidjson does not allow indexing a missing member.
        auto padOf = [&](int slot, rapidjson::Document* doc) -> const rapidjson::Value* {
            ApiReply r = toReply(http_->Get("/control/state"));
            doc->Parse(r.body.c_str());
            if (doc->HasParseError()) return nullptr;
            for (auto& a : (*doc)["arenas"].GetArray()) {
                if (a["id"].GetInt() != 101 || !a.HasMember("battle") || a["battle"]["id"].GetInt() != me.battle) continue;
                const auto& f = a["battle"]["fighters"][slot];
                return f.HasMember("pad") ? &f["pad"] : nullptr;
            }
            return nullptr;
        };
        rapidjson::Document doc;
        const rapidjson::Value* pad = nullptr;
        // Up to 100 tries 50 ms apart, about 5 seconds.
        for (int i = 0; i < 100 && !pad; ++i) {  // the room takes the call on its next frame
            pad = padOf(0, &doc);
            if (!pad) std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(pad, nullptr) << "a called battle reports its fighters before any input";
        EXPECT_EQ((*pad)["count"].GetInt64(), 0);
        // -1 stands for no state received yet, as 0 would read as one that has just arrived.
        EXPECT_EQ((*pad)["age_ms"].GetInt64(), -1);

        Fighter f;
        ASSERT_NE(f.conn.Start(describe(me, udp), &f, 3000), 0);
        // Sends no pad states while waiting; otherwise the counts below would not start from the
        // test's own two.
        ASSERT_TRUE(f.waitFor([&] { return !f.countdowns.empty(); }, false));
        GsConnect::XINPUT_GAMEPAD held{};
        held.wButtons = 0x1010;  // A and start
        held.bLeftTrigger = 255;
        // Different values and signs on the axes, so a swapped axis or a lost sign would show in
        // the checks further down.
        held.sThumbLX = 32111;
        held.sThumbLY = -32111;
        held.sThumbRX = 7;
        held.sThumbRY = -7;
        ASSERT_EQ(f.conn.SendGamePadEvent(0, held), 0);
        GsConnect::XINPUT_GAMEPAD released{};
        // Sent straight after the press, so both may reach the game within one frame. The current
        // state is then the release, and the press can only be seen in the list of recent buttons.
        ASSERT_EQ(f.conn.SendGamePadEvent(0, released), 0);

        bool seen = false;
        for (int i = 0; i < 100 && !seen; ++i) {
            pad = padOf(0, &doc);
            seen = pad && (*pad)["count"].GetInt64() >= 2;
            if (!seen) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(seen);
        EXPECT_EQ((*pad)["buttons"].GetInt(), 0) << "the release came last";
        EXPECT_GE((*pad)["age_ms"].GetInt64(), 0);
        const auto& recent = (*pad)["recent_buttons"];
        ASSERT_GE(recent.Size(), 2u);
        // The list runs from oldest to newest, so the press stands just before the release.
        EXPECT_EQ(recent[recent.Size() - 2].GetInt(), 0x1010);
        EXPECT_EQ(recent[recent.Size() - 1].GetInt(), 0);
        // A second document, because parsing into doc again would invalidate pad and recent.
        rapidjson::Document other;
        const rapidjson::Value* p2 = padOf(1, &other);
        ASSERT_NE(p2, nullptr);
        EXPECT_EQ((*p2)["count"].GetInt64(), 0) << "the computer's slot sent nothing";

        // Every field of a held state arrives as sent.
        ASSERT_EQ(f.conn.SendGamePadEvent(0, held), 0);
        seen = false;
        for (int i = 0; i < 100 && !seen; ++i) {
            pad = padOf(0, &doc);
            // The third state is the held one sent again, with no release after it, so its fields
            // can now be read as the current state.
            seen = pad && (*pad)["count"].GetInt64() >= 3;
            if (!seen) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(seen);
        EXPECT_EQ((*pad)["buttons"].GetInt(), 0x1010);
        EXPECT_EQ((*pad)["left_trigger"].GetInt(), 255);
        EXPECT_EQ((*pad)["right_trigger"].GetInt(), 0);
        EXPECT_EQ((*pad)["lx"].GetInt(), 32111);
        EXPECT_EQ((*pad)["ly"].GetInt(), -32111);
        EXPECT_EQ((*pad)["rx"].GetInt(), 7);
        EXPECT_EQ((*pad)["ry"].GetInt(), -7);

        ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":0,"text":"over"})").ret(), 0);
        ASSERT_TRUE(f.waitFor([&] { return f.ended(2, 9); }, false));
        // padOf compares the battle id, so a new battle in the same arena would not be mistaken
        // for this one.
        EXPECT_EQ(padOf(0, &doc), nullptr) << "an ended battle reports nothing";
    }
}

// A session cut by the control interface: the client learns the link is gone, without a message
// from the server.
TEST_F(GameServerTest, DroppedSessionIsALostLinkForTheClient) {
    for (bool udp : {false, true}) {
        SCOPED_TRACE(udp ? "udp" : "tcp");
        Me me = fighterOf101(udp ? "dev-drop-udp" : "dev-drop-tcp");
        Fighter f;
        ASSERT_NE(f.conn.Start(describe(me, udp), &f, 3000), 0);
        ASSERT_TRUE(f.waitFor([&] { return f.frames >= 5; }));
        ApiReply r = control("game", R"({"arena_id":101,"message":"drop"})");
        ASSERT_EQ(r.ret(), 0) << r.body;
        // Exactly one session was cut, the fighter's own.
        EXPECT_EQ(r.doc["delivered"].GetInt(), 1);
        // No message from the server announces the cut, so this reason comes from the client's
        // library. Pad states are held back, since the link they would use is gone.
        ASSERT_TRUE(f.waitFor([&] { return f.ended(2, GsConnect::GS_END_LINK_LOST); }, false));
        // A server message on top of the lost link would add a second entry.
        EXPECT_TRUE(f.ends.size() == 1) << "no rejection or end came from the server";
        EXPECT_FALSE(f.conn.IsRunning());
        // Cutting the session is not relied on to end the battle; ending it here frees the arena
        // for the next pass.
        ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":1})").ret(), 0);
    }
}

// 30 % of the datagrams to the client lost for a while: about that share is dropped, the client
// asks for key frames, and once the loss ends the pictures flow again.
TEST_F(GameServerTest, DatagramLossDropsItsShareAndThePicturesComeBack) {
    Me me = fighterOf101("dev-loss");
    Fighter f;
    ASSERT_NE(f.conn.Start(describe(me, true), &f, 3000), 0);
    ASSERT_TRUE(f.waitFor([&] { return f.frames >= 20; }));
    // The starting point for the key frame requests; the drop counter must still be 0, which is
    // why it is used below without subtracting.
    ApiReply before = toReply(http_->Get("/control/game_loss"));
    ASSERT_EQ(before.status, 200);
    ASSERT_TRUE(before.json) << before.body;
    EXPECT_EQ(before.doc["dropped"].GetInt64(), 0);
    EXPECT_FALSE(before.doc["active"].GetBool());

    ApiReply set = control("game_loss", R"({"percent":30,"ms":2000})");
    ASSERT_EQ(set.ret(), 0) << set.body;
    EXPECT_TRUE(set.doc["active"].GetBool());
    const int64_t sentAtStart = set.doc["sent"].GetInt64();
    ApiReply after;
    // Polls until the 2000 ms of loss are over. That is longer than the 1500 ms kick limit, so the
    // pad states sent by waitFor are needed to keep the fighter in the game.
    ASSERT_TRUE(f.waitFor([&] {
        after = toReply(http_->Get("/control/game_loss"));
        return after.json && !after.doc["active"].GetBool();
    }));
    const double sent = double(after.doc["sent"].GetInt64() - sentAtStart);
    const double dropped = double(after.doc["dropped"].GetInt64());
    // Enough datagrams for the share to mean something, and a guard against dividing by zero.
    ASSERT_GT(sent, 50) << "the fight kept sending";
    // Loss is random, so half the asked share either way is allowed: of 200 datagrams, 31 to 89
    // may be dropped.
    EXPECT_GT(dropped / sent, 0.15) << dropped << " of " << sent;
    EXPECT_LT(dropped / sent, 0.45) << dropped << " of " << sent;
    // The loss applies to datagrams towards the client only; its pad states must all get through.
    EXPECT_EQ(after.doc["dropped_in"].GetInt64(), 0) << "the pads' way was left alone";
    EXPECT_GT(after.doc["key_frame_requests"].GetInt64(), before.doc["key_frame_requests"].GetInt64());

    int framesAfter = 0;
    {
        // The callbacks are still counting pictures, so the number is read under their lock.
        std::lock_guard<std::mutex> lock(f.mu);
        framesAfter = f.frames;
    }
    EXPECT_TRUE(f.waitFor([&] { return f.frames >= framesAfter + 30; })) << "pictures again after the loss";
    // Read after 30 more pictures, so traffic has flowed since the loss ended and any late drop
    // would have raised the count.
    EXPECT_EQ(toReply(http_->Get("/control/game_loss")).doc["dropped"].GetInt64(), int64_t(dropped))
        << "nothing dropped once the loss ended";
}

TEST_F(GameServerTest, FaultRoutesRefuseBadBodies) {
    // Each body has something the route must refuse. A malformed or out-of-range body gives 400; a
    // well-formed one that names the unknown arena 999 gives 404.
    struct Case {
        const char* route;
        const char* body;
        int status;
    };
    const Case cases[] = {
        {"game", R"({"arena_id":101,"message":"explode"})", 400},
        {"game_loss", R"({"percent":10})", 400},
        {"game_loss", R"({"percent":101,"ms":1000})", 400},
        {"game_loss", R"({"percent":-1,"ms":1000})", 400},
        {"game_loss", R"({"percent":10,"ms":700000})", 400},
        {"game_loss", R"({"percent":10,"ms":1000,"both":"yes"})", 400},
        {"publisher", R"({"arena_id":101})", 400},
        {"publisher", R"({"arena_id":101,"pause_ms":-5})", 400},
        {"publisher", R"({"arena_id":101,"pause_ms":600001})", 400},
        {"publisher", R"({"arena_id":999,"pause_ms":1000})", 404},
        {"publisher", "[1]", 400},
        {"publisher", R"({"arena_id":101,"width":321,"height":180})", 400},
        {"publisher", R"({"arena_id":101,"width":8,"height":8})", 400},
        {"publisher", R"({"arena_id":101,"width":1922,"height":1080})", 400},
        {"publisher", R"({"arena_id":101,"width":320})", 400},
        {"publisher", R"({"arena_id":101,"width":"320","height":180})", 400},
        {"publisher", R"({"arena_id":101,"pause_ms":10,"width":320,"height":180})", 400},
        {"publisher", R"({"arena_id":999,"width":320,"height":180})", 404},
    };
    for (const Case& c : cases) {
        ApiReply r = control(c.route, c.body);
        EXPECT_EQ(r.status, c.status) << c.route << " " << c.body << ": " << r.body;
    }
    // Several of the refused bodies hold a usable percent and time next to a bad field, so a route
    // that acted before checking everything would have left the loss active.
    EXPECT_FALSE(toReply(http_->Get("/control/game_loss")).doc["active"].GetBool()) << "no refused body took effect";
}

}  // namespace simtest

