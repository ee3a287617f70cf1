/*
 * Drives AnyImageView against a loopback RawServer and checks which picture it ends up showing,
 * what the texture cache holds under the URL and how many requests are still alive. A test calls
 * loadTexture and steps frames with runUntil until getRenderFile names the expected picture, since
 * replies are written on server threads while the test steps the director. Gates hold replies back
 * so that a test can act in the middle of a download. Pictures, gates and flags that a handler
 * captures are declared before its server, whose destructor joins the handler threads still using
 * them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>

#include "AnyImageView.h"
#include "HttpFetch.h"
#include "RawServer.h"
#include "AppUiFixture.h"
#include "render/Image.h"
#include "render/TextureCache.h"

using widgetstest::Gate;
using widgetstest::RawServer;

namespace {

constexpr const char* kPlaceholder = "general/img/head/0.png";

// A small PNG of one colour, encoded the way a picture server would send it. The file it passes
// through is this process's own: the same test runs at once in other builds on the machine, and a
// shared name let one run read a picture another was writing or had just removed.
std::string PngBytes(int w, int h, unsigned char shade) {
    static int made = 0;
    // The shade fills all four channels, alpha included: 8x4 gives 8 * 4 * 4 = 128 equal bytes.
    std::vector<unsigned char> rgba(size_t(w) * h * 4, shade);
    engine::Image image;
    EXPECT_TRUE(image.initWithRawData(rgba.data(), w, h));
    // The process id separates concurrent runs, the counter separates calls within one run.
    const std::string path = ::testing::TempDir() + "anyimage_" + std::to_string(::getpid()) + "_" +
                             std::to_string(++made) + ".png";
    EXPECT_TRUE(image.saveToFile(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char buffer[4096];
    size_t n;
    while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    if (f) std::fclose(f);
    std::remove(path.c_str());
    return bytes;
}

// The concatenation works by size, so zero bytes inside the PNG survive and Content-Length counts
// them too.
std::string PngReply(const std::string& png) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(png.size()) + "\r\n\r\n" + png;
}

class AnyImageViewTest : public uitest::AppUiFixture {
protected:
    void SetUp() override {
        AppUiFixture::SetUp();
        scene = runEmptyScene();
        view = AnyImageView::create();
        ASSERT_NE(view, nullptr);
        // With this off the widget keeps the size set below whatever picture arrives; the tests
        // compare against 448x252 to prove it.
        view->ignoreContentAdaptWithSize(false);
        view->setContentSize(engine::Size(448, 252));
        scene->addChild(view);
    }
    void TearDown() override {
        // The fixture is torn down first, then the count is polled without stepping frames. A
        // test's server is local to its body, so its handlers have already been joined here and no
        // reply is still being written.
        AppUiFixture::TearDown();
        // Every request is freed in the end, also those whose download outlived the widget.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (AnyImageView::LiveRequestCount() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(AnyImageView::LiveRequestCount(), 0);
        // Runs after the requests are gone, so that pictures nobody uses any more do not stay
        // cached for the next test.
        engine::TextureCache::getInstance()->removeUnusedTextures();
    }
    engine::Scene* scene = nullptr;
    AnyImageView* view = nullptr;
};

TEST_F(AnyImageViewTest, EmptyNameShowsThePlaceholderAtTheWidgetsSize) {
    view->loadTexture("", kPlaceholder);
    ASSERT_TRUE(runUntil([&] { return view->getRenderFile() == kPlaceholder; }, 5, kFrame));
    EXPECT_EQ(view->getContentSize(), engine::Size(448, 252));
}

TEST_F(AnyImageViewTest, DownloadedPictureIsShownAndCachedUnderItsUrl) {
    const std::string png = PngBytes(8, 4, 200);
    RawServer server([&](int fd, const std::string&) { RawServer::Send(fd, PngReply(png)); });
    const std::string url = server.url("/pic/game/1.png");
    view->loadTexture(url, kPlaceholder);
    ASSERT_TRUE(runUntil([&] { return view->getRenderFile() == url; }, 5, kFrame));
    EXPECT_NE(engine::TextureCache::getInstance()->getTextureForKey(url), nullptr);
    EXPECT_EQ(view->getContentSize(), engine::Size(448, 252));  // fitted, not resized to 8x4

    // A second widget shows the cached picture on its next frame without a new download.
    AnyImageView* other = AnyImageView::create();
    scene->addChild(other);
    other->loadTexture(url, kPlaceholder);
    frames(1, kFrame);
    EXPECT_EQ(other->getRenderFile(), url);
    // Still the one connection of the first widget: the second was served from the cache.
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(AnyImageViewTest, SameUrlWhileDownloadingStartsOneDownload) {
    const std::string png = PngBytes(4, 4, 90);
    Gate gate;
    RawServer server([&](int fd, const std::string&) {
        // Holding the reply keeps the first download unfinished while the repeated calls below are
        // made.
        gate.wait();
        RawServer::Send(fd, PngReply(png));
    });
    const std::string url = server.url("/pic/same.png");
    view->loadTexture(url, kPlaceholder);
    // Puts frames between the first call and the repeats; the two repeats then follow each other
    // within one frame.
    frames(2, kFrame);
    view->loadTexture(url, kPlaceholder);
    view->loadTexture(url, kPlaceholder);
    ASSERT_TRUE(runUntil([&] { return server.connections() >= 1; }, 5, kFrame));
    gate.open();
    ASSERT_TRUE(runUntil([&] { return view->getRenderFile() == url; }, 5, kFrame));
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(AnyImageViewTest, SwitchingFromAToBDiscardsAsBytes) {
    const std::string pngA = PngBytes(4, 4, 10), pngB = PngBytes(4, 4, 250);
    Gate gateA;
    std::atomic<bool> aSent{false};
    RawServer server([&](int fd, const std::string& request) {
        // Each connection has its own handler thread, so A waiting at its gate does not hold up
        // B's reply.
        if (request.find("/a.png") != std::string::npos) {
            gateA.wait();
            RawServer::Send(fd, PngReply(pngA));
            aSent = true;
        } else {
            RawServer::Send(fd, PngReply(pngB));
        }
    });
    const std::string a = server.url("/a.png"), b = server.url("/b.png");
    view->loadTexture(a, kPlaceholder);
    ASSERT_TRUE(runUntil([&] { return server.connections() == 1; }, 5, kFrame));
    view->loadTexture(b, kPlaceholder);
    ASSERT_TRUE(runUntil([&] { return view->getRenderFile() == b; }, 5, kFrame));
    gateA.open();
    // aSent only says that the server has written A's bytes; the count reaching zero says that the
    // widget's side has finished with both requests.
    ASSERT_TRUE(runUntil([&] { return aSent.load() && AnyImageView::LiveRequestCount() == 0; }, 5, kFrame));
    // Extra frames give a late A the chance to replace B wrongly before the checks.
    frames(3, kFrame);
    EXPECT_EQ(view->getRenderFile(), b);
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureForKey(a), nullptr);
}

TEST_F(AnyImageViewTest, FailedLoadsShowThePlaceholder) {
    // Covers two kinds of failure: an error status without a body, and a success whose 9 bytes
    // match the announced length but are no picture. The third name in the loop is a local file
    // and never reaches the server.
    RawServer server([](int fd, const std::string& request) {
        if (request.find("/404") != std::string::npos) RawServer::Send(fd, "HTTP/1.0 404 Not Found\r\n\r\n");
        else RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nnot a png");
    });
    for (const std::string& name : {server.url("/404"), server.url("/garbage"), std::string("general/img/missing.png")}) {
        // Shows another picture first. Otherwise the placeholder left by the previous round would
        // satisfy the wait below at once and prove nothing.
        view->loadTexture("", "general/img/welcome_bk.png");
        ASSERT_TRUE(runUntil([&] { return view->getRenderFile() == "general/img/welcome_bk.png"; }, 5, kFrame));
        view->loadTexture(name, kPlaceholder);
        EXPECT_TRUE(runUntil([&] { return view->getRenderFile() == kPlaceholder; }, 5, kFrame)) << name;
    }
}

// The decoded size is judged from the picture's header before decoding: a side over the bound
// shows the placeholder and leaves nothing in the texture cache; a picture at the bound is shown.
TEST_F(AnyImageViewTest, PicturesOverTheDecodedSizeBoundShowThePlaceholder) {
    const int kMax = AnyImageView::kMaxRemoteSide;
    struct Case {
        int w, h;
        // One case is too wide, one is a single pixel too high, and one lies exactly on the bound,
        // which still counts as allowed.
        bool shown;
    } cases[] = {{kMax * 2, 4, false}, {4, kMax + 1, false}, {kMax, 2, true}};
    for (const Case& c : cases) {
        const std::string png = PngBytes(c.w, c.h, 120);
        RawServer server([&](int fd, const std::string&) { RawServer::Send(fd, PngReply(png)); });
        // The size in the path gives each case its own cache key, so one case's texture cannot
        // answer for another.
        const std::string url = server.url("/pic/" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
        view->loadTexture("", "general/img/welcome_bk.png");
        ASSERT_TRUE(runUntil([&] { return view->getRenderFile() == "general/img/welcome_bk.png"; }, 5, kFrame));
        view->loadTexture(url, kPlaceholder);
        const std::string expected = c.shown ? url : std::string(kPlaceholder);
        EXPECT_TRUE(runUntil([&] { return view->getRenderFile() == expected; }, 5, kFrame)) << c.w << "x" << c.h;
        EXPECT_EQ(engine::TextureCache::getInstance()->getTextureForKey(url) != nullptr, c.shown) << c.w << "x" << c.h;
        EXPECT_EQ(view->getContentSize(), engine::Size(448, 252));
    }
}

// The decoder the download thread runs: bounded, and refusing what it cannot size from a header.
TEST(AnyImageViewDecodeTest, DecodesOnlyPicturesItCanSizeWithinTheBound) {
    // The wide picture is one pixel over the bound but only one pixel high, so it must be refused
    // for its side and not for its area.
    const std::string small = PngBytes(6, 3, 33), wide = PngBytes(AnyImageView::kMaxRemoteSide + 1, 1, 33);
    engine::Image* image = AnyImageView::DecodeRemotePicture(small.data(), int(small.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 6);
    EXPECT_EQ(image->getHeight(), 3);
    // The caller owns the returned image and has to release it.
    image->release();
    EXPECT_EQ(AnyImageView::DecodeRemotePicture(wide.data(), int(wide.size())), nullptr);
    EXPECT_EQ(AnyImageView::DecodeRemotePicture("GIF89a-not-sized", 16), nullptr);
    // A PNG has 8 signature bytes, then 4 of chunk length, 4 of chunk type and 4 of width: 20
    // bytes end just before the height.
    EXPECT_EQ(AnyImageView::DecodeRemotePicture(small.data(), 20), nullptr);  // cut inside the header
    EXPECT_EQ(AnyImageView::DecodeRemotePicture(nullptr, 0), nullptr);
}

TEST_F(AnyImageViewTest, DestroyingTheWidgetDuringADownloadFreesTheRequestWhenItEnds) {
    const std::string png = PngBytes(4, 4, 77);
    Gate gate;
    std::atomic<bool> sent{false};
    RawServer server([&](int fd, const std::string&) {
        gate.wait();
        RawServer::Send(fd, PngReply(png));
        sent = true;
    });
    view->loadTexture(server.url("/slow.png"), kPlaceholder);
    // Waits until the server has the connection, so that the widget is destroyed during a running
    // download and not before it starts.
    ASSERT_TRUE(runUntil([&] { return server.connections() == 1; }, 5, kFrame));
    EXPECT_EQ(AnyImageView::LiveRequestCount(), 1);
    view->removeFromParent();  // the scene held the only reference
    // The pointer dangles once the scene lets go of the widget; from here on only the static
    // request count is used.
    view = nullptr;
    frames(1, kFrame);
    EXPECT_EQ(AnyImageView::LiveRequestCount(), 1);  // still downloading
    gate.open();
    ASSERT_TRUE(runUntil([&] { return sent.load() && AnyImageView::LiveRequestCount() == 0; }, 5, kFrame));
}

}  // namespace
