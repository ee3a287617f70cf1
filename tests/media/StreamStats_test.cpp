// The statistics overlay's figures from a known sequence of pictures: rates over the window, drops,
// bitrate, decode and glass-to-glass percentiles, loss of the game stream's datagrams; what falls
// out of the window is forgotten; and F3 turns the overlay on and off and remembers it.
#include "StreamStats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "StatsOverlay.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "storage/UserDefault.h"

namespace {

constexpr int64_t kSecond = 1000000;

TEST(StreamStatsTest, FiguresOfAKnownSequence) {
    media::StreamStats stats;
    stats.Reset("UDP");
    // Two seconds at 30 pictures a second: 6000 bytes each, decode 1..30 ms (i % 30 + 1), every
    // tenth dropped; every shown one with glass-to-glass 40 + (i % 20) ms.
    const int64_t t0 = 100 * kSecond;
    for (int i = 0; i < 60; ++i) {
        const int64_t at = t0 + i * kSecond / 30;
        const int64_t decodeUs = (i % 30 + 1) * 1000;
        stats.OnPictureReceived(at, 6000, at - decodeUs, at, i % 10 == 9);
        if (i % 10 != 9) stats.OnPictureShown(at + 1000, (40 + i % 20) * 1000);
    }
    stats.OnTransportReport(t0, 900, 100, true);
    const int64_t now = t0 + 2 * kSecond;
    const media::StreamStats::Summary s = stats.Summarise(now);
    EXPECT_EQ(s.transport, "UDP");
    EXPECT_EQ(s.dropped, 6);
    EXPECT_NEAR(s.receivedFps, 54 / 2.0, 0.5);
    EXPECT_NEAR(s.shownFps, 54 / 2.0, 0.6);
    EXPECT_NEAR(s.kbps, 60 * 6000 * 8 / 1000.0 / 2, 5) << "all compressed bytes, dropped pictures' too";
    // Decode samples of the 54 kept pictures: 1..30 ms twice, less the ones of i % 10 == 9.
    EXPECT_NEAR(s.decodeP50Ms, 15, 1);
    EXPECT_NEAR(s.decodeP95Ms, 29, 1);
    EXPECT_EQ(s.glassSamples, 54);
    EXPECT_NEAR(s.glassP50Ms, 49, 1);
    EXPECT_NEAR(s.glassP95Ms, 58, 1);
    EXPECT_NEAR(s.lossPct, 10.0, 0.01);

    // Six seconds on, the window (five seconds) holds nothing.
    const media::StreamStats::Summary later = stats.Summarise(now + 6 * kSecond);
    EXPECT_EQ(later.dropped, 0);
    EXPECT_EQ(later.receivedFps, 0);
    EXPECT_EQ(later.glassP50Ms, -1);
    EXPECT_EQ(later.lossPct, -1);
}

TEST(StreamStatsTest, UnstampedAndTcpStreamsShowNoGlassNorLoss) {
    media::StreamStats stats;
    stats.Reset("RTMP");
    for (int i = 0; i < 10; ++i) {
        stats.OnPictureReceived(i * 33000, 1000, 0, 0, false);  // times unknown
        stats.OnPictureShown(i * 33000, -1);
    }
    stats.OnTransportReport(0, 0, 0, false);
    const media::StreamStats::Summary s = stats.Summarise(10 * 33000);
    EXPECT_EQ(s.transport, "TCP");
    EXPECT_EQ(s.decodeP50Ms, -1);
    EXPECT_EQ(s.glassP95Ms, -1);
    EXPECT_EQ(s.glassSamples, 0);
    EXPECT_EQ(s.lossPct, -1);
    const std::string text = media::FormatStats(s);
    EXPECT_NE(text.find("stream     TCP"), std::string::npos) << text;
    EXPECT_NE(text.find("glass p50  -"), std::string::npos) << text;
}

TEST(StreamStatsTest, PercentileByNearestRank) {
    EXPECT_EQ(media::Percentile({}, 50), -1);
    EXPECT_EQ(media::Percentile({7}, 95), 7);
    EXPECT_EQ(media::Percentile({5, 1, 4, 2, 3}, 50), 3);
    EXPECT_EQ(media::Percentile({5, 1, 4, 2, 3}, 100), 5);
    EXPECT_EQ(media::Percentile({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 95), 100);
}

TEST(StatsOverlayTest, F3TogglesTheOverlayAndTheSettingKeepsIt) {
    // A store of this process's own: the same test runs at once in other builds on the machine.
    const std::string store = ::testing::TempDir() + "statsoverlay_" + std::to_string(::getpid());
    std::filesystem::create_directories(store);
    engine::UserDefault::setDataDirectory(store);
    engine::Director* director = engine::Director::getInstance();
    engine::UserDefault::getInstance()->setBoolForKey(media::kStatsOverlaySetting, false);
    media::InstallStatsOverlay();
    EXPECT_FALSE(media::IsStatsOverlayShown());
    auto press = [director](int code) {
        engine::EventKeyboard down(static_cast<engine::EventKeyboard::KeyCode>(code), true);
        director->getEventDispatcher()->dispatchEvent(&down);
    };
    press(35);  // Enter: not the overlay's
    EXPECT_EQ(director->getNotificationNode(), nullptr);
    press(media::kStatsOverlayKey);
    EXPECT_TRUE(media::IsStatsOverlayShown());
    EXPECT_NE(director->getNotificationNode(), nullptr);
    EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey(media::kStatsOverlaySetting, false));
    press(media::kStatsOverlayKey);
    EXPECT_FALSE(media::IsStatsOverlayShown());
    EXPECT_EQ(director->getNotificationNode(), nullptr);
    EXPECT_FALSE(engine::UserDefault::getInstance()->getBoolForKey(media::kStatsOverlaySetting, true));
    director->getEventDispatcher()->removeAllEventListeners();
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setDataDirectory("");
    std::error_code ec;
    std::filesystem::remove_all(store, ec);
}

}  // namespace
