// libFuzzer target: any text as a layout file, built into a node tree and a timeline. When both
// come out, the timeline runs on the tree in the scene for a few frames (looping, with a jump and a
// pause) and the tree is then taken out again. A refused text must say why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Check.h"
#include "HeadlessScene.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Scene* scene = fuzz::HeadlessScene();
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::Node* root = engine::CSLoader::createNodeFromText(text, "fuzz.csb");
    if (!root) {
        fuzz::Check(!engine::CSLoader::getLastError().empty());
        fuzz::Frame(0);
        return 0;
    }
    fuzz::Check(engine::CSLoader::getLastError().empty());
    engine::timeline::ActionTimeline* timeline = engine::CSLoader::createTimelineFromText(text, "fuzz.csb");
    scene->addChild(root);
    if (timeline) {
        fuzz::Check(timeline->getDuration() >= 0);
        root->runAction(timeline);
        timeline->gotoFrameAndPlay(timeline->getStartFrame(), true);
        for (int i = 0; i < 3; ++i) fuzz::Frame(1.0f / 30);
        timeline->gotoFrameAndPause(timeline->getDuration() / 2);
        fuzz::Frame(1.0f / 30);
        timeline->gotoFrameAndPlay(0, timeline->getDuration(), 1, false);
        fuzz::Frame(10.0f);
    } else {
        fuzz::Frame(1.0f / 30);
    }
    root->removeFromParent();
    fuzz::Frame(0);
    return 0;
}
