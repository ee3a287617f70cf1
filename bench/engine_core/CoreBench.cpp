// Per-frame costs of the engine core with screen-sized loads (a few hundred nodes and timers).
#include <benchmark/benchmark.h>

#include <vector>

#include "2d/ActionInterval.h"
#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Scheduler.h"

using namespace engine;

namespace {

void endDirector() {
    Director::getInstance()->end();
    Director::getInstance()->mainLoop(0);
}

// One scheduler frame with N named timers (half of them due every frame) and a main-thread queue.
void BM_SchedulerFrame(benchmark::State& state) {
    Scheduler scheduler;
    std::vector<int> targets(static_cast<size_t>(state.range(0)));
    long fired = 0;
    for (size_t i = 0; i < targets.size(); ++i)
        scheduler.schedule([&fired](float) { ++fired; }, &targets[i], (i % 2) ? 0.0f : 1.0f, false,
                           "timer");
    for (auto _ : state) {
        scheduler.performFunctionInMainThread([&fired] { ++fired; });
        scheduler.update(1.0f / 30);
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerFrame)->Arg(50)->Arg(500);

// One action frame with N nodes each running a move.
void BM_ActionFrame(benchmark::State& state) {
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->mainLoop(0);
    for (int i = 0; i < state.range(0); ++i) {
        Node* node = Node::create();
        scene->addChild(node);
        node->runAction(MoveBy::create(1e9f, Vec2(100, 100)));
    }
    for (auto _ : state) director->getActionManager()->update(1.0f / 30);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    endDirector();
}
BENCHMARK(BM_ActionFrame)->Arg(100)->Arg(1000);

// One key press delivered to scene-graph listeners on a tree of N nodes (every tenth listens).
void BM_SceneGraphKeyDispatch(benchmark::State& state) {
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->mainLoop(0);
    long calls = 0;
    Node* parent = scene;
    for (int i = 0; i < state.range(0); ++i) {
        Node* node = Node::create();
        parent->addChild(node, i % 3);
        if (i % 10 == 0) parent = node;  // some depth
        if (i % 10 == 0) {
            auto* l = EventListenerKeyboard::create();
            l->onKeyPressed = [&calls](EventKeyboard::KeyCode, Event*) { ++calls; };
            director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
        }
    }
    for (auto _ : state)
        director->getEventDispatcher()->dispatchKeyboardEvent(EventKeyboard::KeyCode::KEY_ENTER, true);
    benchmark::DoNotOptimize(calls);
    endDirector();
}
BENCHMARK(BM_SceneGraphKeyDispatch)->Arg(100)->Arg(1000);

}  // namespace
