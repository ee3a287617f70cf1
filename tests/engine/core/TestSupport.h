// Shared helpers of the engine core tests: a node that records its lifecycle and drawing, and a
// fixture that leaves the director clean after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2d/Node.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Ref.h"

namespace enginetest {

using Log = std::vector<std::string>;

template <typename Base>
class Recording : public Base {
public:
    static Recording* create(const std::string& name, Log* log) {
        auto* node = new Recording();
        node->m_log = log;
        node->setName(name);
        if (!node->init()) {
            delete node;
            return nullptr;
        }
        node->autorelease();
        return node;
    }
    void onEnter() override {
        Base::onEnter();
        record("enter");
    }
    void onEnterTransitionDidFinish() override {
        Base::onEnterTransitionDidFinish();
        record("settled");
    }
    void onExit() override {
        record("exit");
        Base::onExit();
    }
    void cleanup() override {
        record("cleanup");
        Base::cleanup();
    }
    void draw(engine::Renderer*, const engine::AffineTransform&, uint32_t) override { record("draw"); }
    ~Recording() override {
        if (m_log && m_logDestruction) m_log->push_back("deleted:" + this->getName());
    }
    void logDestruction() { m_logDestruction = true; }

private:
    void record(const char* what) {
        if (m_log) m_log->push_back(std::string(what) + ":" + this->getName());
    }
    Log* m_log = nullptr;
    bool m_logDestruction = false;
};

using RecordingNode = Recording<engine::Node>;
using RecordingScene = Recording<engine::Scene>;

// Ends the director after each test so scenes, timers, actions and listeners never leak across.
class DirectorTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 30;
    engine::Director* director = engine::Director::getInstance();
    // Lives until after TearDown: recording nodes still log their exit when the director ends.
    Log log;

    void TearDown() override {
        director->startAnimation();
        director->end();
        director->mainLoop(0);
        ASSERT_TRUE(director->isEnded());
        ASSERT_EQ(director->getRunningScene(), nullptr);
    }
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) director->mainLoop(dt);
    }
    // Runs a scene and lets the switch happen.
    template <typename S>
    S* runScene(S* scene) {
        director->runWithScene(scene);
        director->mainLoop(0);
        return scene;
    }
};

}  // namespace enginetest
