// The live stream end to end: the simulator starts nginx with the RTMP module and publishes each
// open arena's fight; the streaming library's RtmpConnect plays it. Needs nginx and its RTMP module
// (nginx-light, libnginx-mod-rtmp); skipped when they are absent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ChildProcess.h"
#include "FFMpegAACDecoder.h"
#include "FFMpegH264Decoder.h"
#include "FrameStamp.h"
#include "GameHost.h"
#include "NginxRunner.h"
#include "RtmpPublisher.h"
#include "RtmpConnect.h"
#include "SimFixture.h"
#include "SimProcess.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

class Sink : public Ostrel::I_VideoRender, public Ostrel::I_AudioPlayer {
public:
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override {
        std::lock_guard<std::mutex> lock(mu);
        ++videoFrames;
        width = out->width;
        height = out->height;
        // The floor's colour near the bottom left (away from the frame stamp).
        const uint8_t* p = out->data + size_t(700) * out->stride + 200 * 4;
        floor = {p[0], p[1], p[2]};
        stamp::FrameStamp st;
        if (stamp::ReadFrame(out->data, int(out->stride), out->width, out->height, &st) && st.flash) ++flashes;
        cv.notify_all();
    }
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override {
        std::lock_guard<std::mutex> lock(mu);
        audioBytes += out->length;
        const int16_t* pcm = reinterpret_cast<const int16_t*>(out->data);
        for (size_t i = 0; i < out->length / 2; ++i)
            if (pcm[i] > 20000 || pcm[i] < -20000) {
                ++loudAudio;  // the check's tone burst (0.7 of full scale)
                break;
            }
        cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    int videoFrames = 0, width = 0, height = 0;
    size_t audioBytes = 0;
    int flashes = 0, loudAudio = 0;
    std::array<int, 3> floor{};
};

class RtmpStreamTest : public SimFixture {
protected:
    void SetUp() override {
        // Tested before the base SetUp so that no simulator is started in vain. GTEST_SKIP returns
        // from SetUp and the test body is not run, but GoogleTest still calls TearDown.
        if (!sim::nginxAvailable("nginx", "/usr/lib/nginx/modules/ngx_rtmp_module.so"))
            GTEST_SKIP() << "needs nginx with the RTMP module (nginx-light, libnginx-mod-rtmp)";
        SimFixture::SetUp();
    }
    // Both are needed: the game makes the fights and rtmp has them published.
    void adjust(sim::Options& o) override {
        o.game = true;
        o.rtmp = true;
    }
};

TEST_F(RtmpStreamTest, ViewersPlayTheArenasFight) {
    std::string token = login("dev-v");
    ApiReply arenas = get("m=Arena&a=arena_list&deviceid=dev-v&gameid=1&logintoken=" + token);
    ASSERT_EQ(arenas.ret(), 0);
    std::string url = arenas.doc["arenas"][0]["live_url"].GetString();
    // ASSERT, because playing a wrong address below would only end in a slow and less telling
    // failure.
    ASSERT_EQ(url.find("rtmp://127.0.0.1:" + std::to_string(sim_->endpoints().rtmp) + "/live/arena"), 0u) << url;

    Sink sink;
    // Size and pixel format have to suit Sink, which reads four bytes per pixel at a fixed place.
    Ostrel::FFMpegH264Decoder video(1280, 720, Ostrel::OUT_VIDEO_RGBA8888, 1);
    Ostrel::FFMpegAACDecoder audio(2, 44100, Ostrel::OUT_AUDIO_PCM_S16);
    // Declared after the sink and the decoders, so it is destroyed before the objects it was given
    // pointers to.
    Ostrel::RtmpConnect conn;
    // Sink is both a renderer and an audio player, so the cast says in which role it is attached.
    conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(&sink), Ostrel::RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(&sink), Ostrel::RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<Ostrel::I_AudioDecoder*>(&audio), Ostrel::RtmpConnect::ATTACH);
    Ostrel::RtmpConnect::Description d;
    d.url = url;
    // The publisher may still be connecting right after start: try for a few seconds.
    bool started = false;
    // Start returns non-zero on success here, the opposite of AlsConnect::Start, where 0 is
    // success.
    for (int i = 0; i < 10 && !started; ++i) started = conn.Start(d, nullptr, 3000) != 0;
    ASSERT_TRUE(started);
    {
        std::unique_lock<std::mutex> lock(sink.mu);
        // Sound at 44100 Hz with two channels of two bytes is 176400 bytes a second, so 44100
        // bytes are a quarter of a second.
        ASSERT_TRUE(sink.cv.wait_for(lock, 10s, [&] { return sink.videoFrames >= 10 && sink.audioBytes > 44100; }))
            << sink.videoFrames << " frames, " << sink.audioBytes << " audio bytes";
        // Read inside the block while the lock is held, as pictures are still coming in.
        EXPECT_EQ(sink.width, 1280);
        EXPECT_EQ(sink.height, 720);
        // Video coding changes colours slightly, so each channel may be off by 12: red passes from
        // 58 to 82.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(sink.floor[i], (std::array<int, 3>{70, 50, 40})[i], 12);
    }
    conn.Stop(false, 1000);
    conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::DETACH);
    conn.ResetDevices(static_cast<Ostrel::I_AudioDecoder*>(&audio), Ostrel::RtmpConnect::DETACH);
}

// The sound-and-picture check, switched on through the control interface, reaches a viewer of the
// live stream: pictures with the stamp's flash bit and the loud tone bursts; off, no flash.
TEST_F(RtmpStreamTest, SyncCheckReachesTheLiveStreamsViewers) {
    for (bool on : {true, false}) {
        ApiReply set = control("sync_check", on ? R"({"on":true})" : R"({"on":false})");
        ASSERT_EQ(set.ret(), 0) << set.body;
        ASSERT_TRUE(set.doc.HasMember("on") && set.doc["on"].IsBool());
        EXPECT_EQ(set.doc["on"].GetBool(), on);
        Sink sink;
        Ostrel::FFMpegH264Decoder video(1280, 720, Ostrel::OUT_VIDEO_RGBA8888, 1);
        Ostrel::FFMpegAACDecoder audio(2, 44100, Ostrel::OUT_AUDIO_PCM_S16);
        Ostrel::RtmpConnect conn;
        conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(&sink), Ostrel::RtmpConnect::ATTACH);
        conn.ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(&sink), Ostrel::RtmpConnect::ATTACH);
        conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::ATTACH);
        conn.ResetDevices(static_cast<Ostrel::I_AudioDecoder*>(&audio), Ostrel::RtmpConnect::ATTACH);
        Ostrel::RtmpConnect::Description d;
        d.url = "rtmp://127.0.0.1:" + std::to_string(sim_->endpoints().rtmp) + "/live/arena101";
        bool started = false;
        for (int i = 0; i < 10 && !started; ++i) started = conn.Start(d, nullptr, 3000) != 0;
        ASSERT_TRUE(started);
        {
            std::unique_lock<std::mutex> lock(sink.mu);
            if (on) {
                EXPECT_TRUE(sink.cv.wait_for(lock, 20s, [&] { return sink.flashes >= 2 && sink.loudAudio >= 2; }))
                    << sink.flashes << " flashes, " << sink.loudAudio << " loud sounds";
            } else {
                // Two periods of the check and more: nothing flashes.
                ASSERT_TRUE(sink.cv.wait_for(lock, 20s, [&] { return sink.videoFrames >= 100; }));
                EXPECT_EQ(sink.flashes, 0);
            }
        }
        conn.Stop(false, 1000);
        conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::DETACH);
        conn.ResetDevices(static_cast<Ostrel::I_AudioDecoder*>(&audio), Ostrel::RtmpConnect::DETACH);
    }
    EXPECT_EQ(control("sync_check", R"({"on":1})").status, 400);
}

// Plays url until ten pictures came; false when none could be had within about 30 s.
bool playsFrames(const std::string& url) {
    // Starts at zero for each call, but keeps counting over the connections made within one call,
    // so the ten pictures may come from more than one.
    Sink sink;
    Ostrel::FFMpegH264Decoder video(1280, 720, Ostrel::OUT_VIDEO_RGBA8888, 1);
    Ostrel::RtmpConnect conn;
    conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(&sink), Ostrel::RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::ATTACH);
    Ostrel::RtmpConnect::Description d;
    d.url = url;
    bool played = false;
    const auto end = std::chrono::steady_clock::now() + 30s;
    // The deadline is looked at only between rounds, so a round begun just before it can still add
    // its own waits of up to 10 s for pictures.
    while (!played && std::chrono::steady_clock::now() < end) {
        if (conn.Start(d, nullptr, 3000) == 0) {
            std::this_thread::sleep_for(200ms);  // the publisher is not back yet: ask again
            continue;
        }
        std::unique_lock<std::mutex> lock(sink.mu);
        played = sink.cv.wait_for(lock, 10s, [&] { return sink.videoFrames >= 10; });
        // Released before Stop because RenderVideo takes the same mutex: stopping with it held
        // could deadlock if Stop waits for a picture being delivered.
        lock.unlock();
        conn.Stop(false, 1000);
    }
    // Detached before return, since video and sink are locals of this function.
    conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::DETACH);
    conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(&sink), Ostrel::RtmpConnect::DETACH);
    return played;
}

// A paused publisher leaves nginx: its viewer's pictures stop; after the pause it publishes again.
TEST_F(RtmpStreamTest, PausedPublisherLeavesAndPublishesAgainAfterThePause) {
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(sim_->endpoints().rtmp) + "/live/arena101";
    ASSERT_TRUE(playsFrames(url)) << "published at first";
    Sink sink;
    Ostrel::FFMpegH264Decoder video(1280, 720, Ostrel::OUT_VIDEO_RGBA8888, 1);
    Ostrel::RtmpConnect conn;
    conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(&sink), Ostrel::RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::ATTACH);
    Ostrel::RtmpConnect::Description d;
    d.url = url;
    bool started = false;
    for (int i = 0; i < 10 && !started; ++i) started = conn.Start(d, nullptr, 3000) != 0;
    ASSERT_TRUE(started);
    {
        // The block ends before the pause is asked for, so the lock is free and pictures go on
        // being counted.
        std::unique_lock<std::mutex> lock(sink.mu);
        ASSERT_TRUE(sink.cv.wait_for(lock, 10s, [&] { return sink.videoFrames >= 5; }));
    }
    ASSERT_EQ(control("publisher", R"({"arena_id":101,"pause_ms":8000})").ret(), 0);
    // The test shares the process with the simulator and can ask the room itself, which shows that
    // the pause is in force once the command has been answered.
    auto room = sim_->gameHost().findRoom(101);
    ASSERT_TRUE(room && room->publishingPaused());
    // The pictures stop: a whole second without one, well within the pause.
    bool stalled = false;
    // One second less than the 8 s pause, since the last round may take another second.
    const auto end = std::chrono::steady_clock::now() + 7s;
    while (!stalled && std::chrono::steady_clock::now() < end) {
        std::unique_lock<std::mutex> lock(sink.mu);
        const int n = sink.videoFrames;
        // wait_for gives false only when a full second passed with the count still at n. Pictures
        // already under way can still arrive, in which case the loop takes a new n and tries
        // again.
        stalled = !sink.cv.wait_for(lock, 1s, [&] { return sink.videoFrames != n; });
    }
    conn.Stop(false, 1000);
    conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::DETACH);
    conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(&sink), Ostrel::RtmpConnect::DETACH);
    EXPECT_TRUE(stalled) << "the viewer's pictures stopped during the pause";
    // Up to 300 times 50 ms, 15 s, which is more than what can be left of the pause.
    for (int i = 0; i < 300 && room->publishingPaused(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(room->publishingPaused());
    EXPECT_TRUE(playsFrames(url)) << "published again after the pause";
}

// A program on PATH, or empty.
std::string OnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

// The live stream's picture size as ffprobe reads it ("W,H"), empty when it could not.
std::string ProbedSize(const std::string& ffprobe, const std::string& url) {
    childproc::ReadableChild c = childproc::SpawnReadable(
        {ffprobe, "-v", "error", "-rw_timeout", "5000000", "-select_streams", "v:0", "-show_entries",
         "stream=width,height", "-of", "csv=p=0", url});
    if (c.pid < 0) return "";
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, c.out)) > 0 && out.size() < 4096) out.append(buf, n);
    std::fclose(c.out);
    if (childproc::WaitExit(c.pid, 30) != 0) childproc::Stop(c.pid, 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The publisher told to publish at another size leaves and publishes again at that size on the same
// stream (a viewer meets a sequence header of another size mid-stream), and back at the fight's own.
TEST_F(RtmpStreamTest, ThePublishersPictureSizeFollowsTheControl) {
    const std::string ffprobe = OnPath("ffprobe");
    if (ffprobe.empty()) GTEST_SKIP() << "needs ffprobe (Debian: ffmpeg)";
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(sim_->endpoints().rtmp) + "/live/arena101";
    ASSERT_TRUE(playsFrames(url)) << "published at first";
    EXPECT_EQ(ProbedSize(ffprobe, url), "1280,720");
    struct Step {
        const char* body;
        const char* size;
    } const steps[] = {{R"({"arena_id":101,"width":320,"height":180})", "320,180"},
                       {R"({"arena_id":101,"width":0,"height":0})", "1280,720"}};
    for (const Step& s : steps) {
        ASSERT_EQ(control("publisher", s.body).ret(), 0) << s.body;
        std::string seen;
        for (int i = 0; i < 20 && seen != s.size; ++i) seen = ProbedSize(ffprobe, url);
        EXPECT_EQ(seen, s.size) << s.body;
    }
}

// The value after "prefix" up to the next ':' or '/', from a service line.
int portAfter(const std::string& line, const std::string& prefix) {
    const size_t at = line.find(prefix);
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + prefix.size());
}

// nginx killed hard: the simulator lives on, serves the web API, starts nginx again on the same
// port and publishes the fights there again. Killing only the master leaves its worker holding the
// port, which must go too. Asked to hold nginx down, the simulator starts it only after the hold.
struct NginxLoss {
    const char* name;
    // True kills nginx's process group, false only its master process.
    bool wholeGroup;
    int holdMs;  // /control/nginx's restart_delay_ms before the kill; 0: not asked
};

// GoogleTest finds this by its name and type and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const NginxLoss& l, std::ostream* os) { *os << l.name; }

// Not based on SimFixture: the simulator runs as a process of its own here, so that its survival
// can be watched from outside.
class ArenaSimNginxLoss : public ::testing::TestWithParam<NginxLoss> {};

TEST_P(ArenaSimNginxLoss, SimulatorSurvivesNginxsDeathAndPublishesAgain) {
    const bool wholeGroup = GetParam().wholeGroup;
    const int holdMs = GetParam().holdMs;
    if (!sim::nginxAvailable("nginx", "/usr/lib/nginx/modules/ngx_rtmp_module.so"))
        GTEST_SKIP() << "needs nginx with the RTMP module (nginx-light, libnginx-mod-rtmp)";
    char logName[] = "/tmp/arena-sim-nginx-loss-XXXXXX";
    int fd = mkstemp(logName);
    ASSERT_GE(fd, 0);
    close(fd);
    auto c = SpawnReadable({BinaryBeside("arena-sim"), "--port-base", "0", "--bots", "0", "--log", logName});
    ASSERT_GT(c.pid, 0);
    ChildGuard guard(c.pid);
    std::vector<std::string> lines;
    char buf[512];
    while (lines.size() < 4 && fgets(buf, sizeof buf, c.out)) lines.push_back(buf);
    ASSERT_EQ(lines.size(), 4u);
    const int web = portAfter(lines[0], "http://127.0.0.1:"), rtmp = portAfter(lines[3], "rtmp://127.0.0.1:");
    ASSERT_GT(web, 0);
    ASSERT_GT(rtmp, 0);
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(rtmp) + "/live/arena101";
    EXPECT_TRUE(playsFrames(url)) << "the fight is published at first";

    httplib::Client http("127.0.0.1", web);
    http.set_read_timeout(10, 0);
    if (holdMs > 0) {
        for (const char* bad : {"{}", R"({"restart_delay_ms":-1})", R"({"restart_delay_ms":600001})"}) {
            auto res = http.Post("/control/nginx", bad, "application/json");
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 400) << bad;
        }
        auto res = http.Post("/control/nginx", "{\"restart_delay_ms\":" + std::to_string(holdMs) + "}", "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }

    std::vector<pid_t> starts = nginxStarts(readFile(logName));
    ASSERT_EQ(starts.size(), 1u);
    const pid_t first = starts[0];
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(wholeGroup ? -first : first, SIGKILL), 0);

    bool died = false;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (starts.size() < 2 && !died && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
        died = waitpid(c.pid, nullptr, WNOHANG) == c.pid;
        starts = nginxStarts(readFile(logName));
    }
    if (died) guard.released();
    ASSERT_FALSE(died) << "the simulator ended after losing nginx\n" << readFile(logName);
    ASSERT_GE(starts.size(), 2u) << "nginx was not started again\n" << readFile(logName);
    EXPECT_EQ(liveInGroup(first), 0) << "nothing is left of the killed nginx's process group";
    if (holdMs > 0) {
        EXPECT_GE(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(holdMs)) << "started again only after the hold";
        EXPECT_NE(readFile(logName).find("nginx held down for " + std::to_string(holdMs) + " ms"), std::string::npos);
    }

    auto state = http.Get("/control/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200) << "the web API kept running";
    EXPECT_TRUE(playsFrames(url)) << "the fight is published again on the same port\n" << readFile(logName);
    EXPECT_NE(waitpid(c.pid, nullptr, WNOHANG), c.pid) << "still running";

    kill(c.pid, SIGTERM);
    EXPECT_EQ(waitExit(c.pid), 0);
    guard.released();
    fclose(c.out);
    const pid_t last = nginxStarts(readFile(logName)).back();
    EXPECT_EQ(liveInGroup(last), 0) << "the restarted nginx is stopped with the simulator";
    unlink(logName);
}

// The last argument makes each case's name part of the test's name. GoogleTest allows only
// letters, digits and underscores there, and names must be unique.
INSTANTIATE_TEST_SUITE_P(Kill, ArenaSimNginxLoss,
                         ::testing::Values(NginxLoss{"WholeGroup", true, 0}, NginxLoss{"MasterOnly", false, 0},
                                           NginxLoss{"HeldDown", true, 1500}),
                         [](const ::testing::TestParamInfo<NginxLoss>& i) { return i.param.name; });

// A loopback port that takes connections and drops each at once, as a dying RTMP server does.
class DroppingServer {
public:
    DroppingServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        socklen_t len = sizeof a;
        // The port in a is 0, so the system picks a free one and getsockname tells which. If a
        // step fails port_ stays 0, which the test checks.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        // Started last, when the socket is already listening. If the setup failed, accept fails at
        // once and the thread simply ends.
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                close(c);
            }
        });
    }
    ~DroppingServer() {
        shutdown(fd_, SHUT_RDWR);  // wakes the accept
        // Joined before the close, because the thread still uses fd_ and a closed descriptor's
        // number can be given out again.
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// An open that fails leaves a muxer without a header: closing it must not write a trailer. The
// room retries the open while the server is away (PublishRetry below says when).
TEST(RtmpPublisherFailure, OpenAgainstAMissingOrDroppingServerFailsCleanlyEveryTime) {
    DroppingServer dropping;
    ASSERT_GT(dropping.port(), 0);
    struct Case {
        const char* name;
        int port;
    };
    // The two rows fail at different points: the first finds no listener, the second is connected
    // and then cut off.
    const Case cases[] = {{"nothing listens", sim::freeTcpPort("127.0.0.1")},
                          {"the server drops the connection", dropping.port()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(c.port) + "/live/arena101";
        // One publisher for the three attempts, so a failed open has to leave it fit for the next.
        sim::RtmpPublisher pub;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Empty at the start of each attempt, so a message found afterwards comes from that
            // attempt.
            std::string error;
            EXPECT_FALSE(pub.open(url, 320, 180, 30, 300, 44100, &error));
            EXPECT_FALSE(error.empty());
            EXPECT_FALSE(pub.isOpen());
            // A full picture of 320 * 180 * 4 = 230400 bytes, matching the size given to open, so
            // the push is refused for being closed and not for a short buffer.
            std::vector<uint8_t> rgba(320 * 180 * 4, 0x40);
            EXPECT_FALSE(pub.pushVideo(rgba.data(), attempt)) << "nothing is written while closed";
        }
        pub.close();
    }
}

// After failures in a row the next try comes 100 ms, 200, 400, 800 ms later, then once a second;
// a success starts the series again.
// The sound of a tick goes on the stream's clock at that tick's picture time: the AAC encoder's
// priming packet is not sent (a viewer would play it as a lead of its own), and the packet holding a
// tick's first sample starts at or before that tick's picture and ends after it.
TEST(FlvAudioClock, ATicksSoundCarriesItsPicturesTime) {
    struct Case {
        int64_t pts, duration;
        bool kept;
        int64_t ms;
    } cases[] = {
        {-1024, 1024, false, 0},  // priming: ends at the first sample
        {-2048, 1024, false, 0},
        {-512, 1024, true, 0},    // starts before the first sample
        {0, 1024, true, 0},
        {1024, 1024, true, 23},   // 23.2 ms
        {44100, 1024, true, 1000},
        {44100 * 60, 1024, true, 60000},
    };
    for (const Case& c : cases) {
        int64_t ms = -1;
        EXPECT_EQ(sim::flvAudioMs(c.pts, c.duration, 44100, &ms), c.kept) << c.pts;
        if (c.kept) {
            EXPECT_EQ(ms, c.ms) << c.pts;
        }
    }
    int64_t ms = -1;
    EXPECT_FALSE(sim::flvAudioMs(0, 1024, 0, &ms));

    // Through the real encoder, fed a tick's sound at a time as the room does.
    sim::AudioEncoder enc;
    std::string error;
    ASSERT_TRUE(enc.open(44100, 96, true, &error)) << error;
    constexpr int kFps = 30, kTick = 44100 / kFps;
    std::vector<int16_t> tick(size_t(kTick) * 2, 0);
    std::vector<int64_t> starts;
    int refused = 0;
    for (int t = 0; t < 12; ++t)
        ASSERT_TRUE(enc.encode(tick.data(), kTick, [&](const sim::EncodedPacket& p) {
            int64_t at = 0;
            if (sim::flvAudioMs(p.pts, enc.frameSize(), 44100, &at))
                starts.push_back(at);
            else
                ++refused;
        }));
    EXPECT_EQ(refused, 1);
    ASSERT_GE(starts.size(), 10u);
    EXPECT_EQ(starts[0], 0);
    for (int t = 1; t < 8; ++t) {
        const int64_t pictureMs = (t * 1000 + kFps / 2) / kFps;
        const int64_t sample = int64_t(t) * kTick;
        const size_t k = size_t(sample / enc.frameSize());  // the packet holding the tick's first sample
        ASSERT_LT(k, starts.size());
        EXPECT_LE(starts[k], pictureMs) << t;
        EXPECT_GT(starts[k] + 23, pictureMs) << t;
    }
}

// After failures in a row the next try comes 100 ms, 200, 400, 800 ms later, then once a second;
// a success starts the series again.
TEST(PublishRetry, WaitsDoubleFromATenthOfASecondUpToOne) {
    using namespace std::chrono;
    sim::PublishRetry retry;
    // The time is passed in, so the waits are checked by arithmetic with no sleeping.
    const steady_clock::time_point t0 = steady_clock::now();
    // Each wait doubles up to the cap: after 800 would come 1600, which is cut to 1000 and stays
    // there.
    const int series[] = {100, 200, 400, 800, 1000, 1000, 1000};
    // The second round starts at 100 again only if succeeded() really resets the series.
    for (int round = 0; round < 2; ++round) {
        for (int want : series) {
            const steady_clock::time_point next = retry.failed(t0);
            EXPECT_EQ(duration_cast<milliseconds>(next - t0).count(), want) << "round " << round;
            EXPECT_EQ(retry.waitMs(), want);
        }
        retry.succeeded();
        EXPECT_EQ(retry.waitMs(), 0);
    }
}

TEST(NginxConfig, EverythingInTheFolderAndRootOnlyWhenRoot) {
    std::string c = sim::NginxRunner::config("/m/rtmp.so", "/tmp/x", "127.0.0.1", 1935, false);
    // At position 0 because nginx refuses load_module once other parts of the configuration have
    // come before it.
    EXPECT_EQ(c.find("load_module /m/rtmp.so;"), 0u);
    EXPECT_EQ(c.find("user root;"), std::string::npos);
    // In the foreground nginx does not fork away, so the process that was started stays the
    // master.
    EXPECT_NE(c.find("daemon off;"), std::string::npos);
    EXPECT_NE(c.find("error_log /tmp/x/error.log"), std::string::npos);
    EXPECT_NE(c.find("pid /tmp/x/nginx.pid;"), std::string::npos);
    EXPECT_NE(c.find("listen 127.0.0.1:1935;"), std::string::npos);
    // The last argument alone decides on the user line; the other arguments are the same as above.
    EXPECT_NE(sim::NginxRunner::config("/m/rtmp.so", "/tmp/x", "127.0.0.1", 1935, true).find("user root;"), std::string::npos);
}

}  // namespace
}  // namespace simtest
