// Shared helpers of the stream scene tests: a director fixture driven as a manual clock, and a
// loopback peer that accepts connections but never answers.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "base/Director.h"
#include "base/Ref.h"
#include "render/GLView.h"

namespace streamstest {

// Listens on an ephemeral loopback port and never accepts: a client's handshake waits for its
// time-out there.
class SilentPeer {
public:
    SilentPeer() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && listen(m_fd, 8) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~SilentPeer() { close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A headless 1280x720 view (the video view's texture needs one), a director driven by hand, and
// the device audio on SDL's dummy driver. The director is ended after each test.
class SceneFixture : public ::testing::Test {
protected:
    engine::Director* director = engine::Director::getInstance();

    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    void SetUp() override {
        m_glview = engine::GLView::createHeadless(1280, 720);
        ASSERT_NE(m_glview, nullptr);
        m_glview->retain();
        m_glview->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::EXACT_FIT);
    }
    void TearDown() override {
        director->startAnimation();
        director->end();
        director->mainLoop(0);
        engine::AutoreleasePool::getInstance()->clear();
        if (m_glview) {
            m_glview->end();
            m_glview->release();
        }
    }
    template <typename S>
    S* runScene(S* scene) {
        director->runWithScene(scene);
        director->mainLoop(0);
        return scene;
    }
    // One engine frame of dt seconds: the main-thread queue, then the timers due.
    void tick(float dt = 1.0f) { director->mainLoop(dt); }
    // Runs frames without advancing the timers (work posted by other threads is dispatched) until
    // done() or the real-time limit.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            director->mainLoop(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    engine::GLView* m_glview = nullptr;
};

}  // namespace streamstest
