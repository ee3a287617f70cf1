// The one release path of a stream session's parts: the connection is stopped and gone before the
// decoders and the audio output, for a failed start (a local) and a teardown (a member) alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionParts.h"

namespace {

std::vector<std::string> g_log;

struct FakeConnection {
    bool stopped = false;
    ~FakeConnection() { g_log.push_back(stopped ? "connection (stopped)" : "connection (running)"); }
};
// Found by argument-dependent look-up, as the two real connections' overloads are.
void StopConnection(FakeConnection* c) { c->stopped = true; }

template <typename Base>
struct Fake : Base {
    explicit Fake(const char* n) : name(n) {}
    ~Fake() override { g_log.push_back(name); }
    bool IsValid() const override { return true; }
    bool SetConfig(const uint8_t*, size_t) override { return true; }
    void Flush() override {}
    const char* name;
};
struct FakeVideo : Fake<Ostrel::I_VideoDecoder> {
    FakeVideo() : Fake("video decoder") {}
    bool Decode(const uint8_t*, size_t, int64_t, Ostrel::I_VideoRender*) override { return true; }
};
struct FakeAudio : Fake<Ostrel::I_AudioDecoder> {
    FakeAudio() : Fake("audio decoder") {}
    bool Decode(const uint8_t*, size_t, int64_t, Ostrel::I_AudioPlayer*) override { return true; }
};

using Parts = streams::SessionParts<FakeConnection>;

void Fill(Parts* parts) {
    parts->connection.reset(new FakeConnection());
    parts->videoDecoder.reset(new FakeVideo());
    parts->audioDecoder.reset(new FakeAudio());
    parts->audio.reset(new CAudioPlayer());
}

const std::vector<std::string> kOrder = {"connection (stopped)", "video decoder", "audio decoder"};

TEST(SessionParts, ALocalReleasesInOrderWhenItGoesOutOfScope) {
    g_log.clear();
    {
        Parts parts;
        Fill(&parts);
    }
    EXPECT_EQ(g_log, kOrder);
}

TEST(SessionParts, MovingInReleasesWhatWasHeldFirstAndTheOtherIsLeftEmpty) {
    g_log.clear();
    Parts member;
    Fill(&member);
    Parts next;
    Fill(&next);
    FakeConnection* kept = next.connection.get();
    member = std::move(next);
    EXPECT_EQ(g_log, kOrder);
    EXPECT_EQ(member.connection.get(), kept);
    EXPECT_FALSE(next.connection || next.videoDecoder || next.audioDecoder || next.audio);
    g_log.clear();
    // The game session's teardown: connection and audio output now, decoders later.
    member.ReleaseConnection();
    member.ReleaseAudio();
    EXPECT_EQ(g_log, std::vector<std::string>{"connection (stopped)"});
    EXPECT_TRUE(member.videoDecoder && member.audioDecoder);
    EXPECT_FALSE(member.audio);
    member.Release();
    EXPECT_EQ(g_log, (std::vector<std::string>{"connection (stopped)", "video decoder", "audio decoder"}));
    member.Release();  // twice is harmless
    EXPECT_EQ(g_log.size(), 3u);
}

}  // namespace
