// Screens on the headless target, stepped by hand at 30 frames a second.
//
// BM_MainScreenIdleSecond: CPU of one second (30 frames) of the main screen at rest; the argument
//   says whether unchanged frames are skipped (1, the engine's default) or drawn (0, as before).
// BM_MainScreenPageTurnFrame: one frame of the main screen while pages turn (every frame drawn).
// BM_LiveScreenVideoFrame: one frame of the arena live screen with a new 1280x720 picture in its
//   video view and the statistics overlay shown: the busiest screen. The budget is 8 ms.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ArenaLiveSsfivScene.h"
#include "MainScene.h"
#include "Simulator.h"
#include "StatsOverlay.h"
#include "User.h"
#include "VideoView.h"
#include "WebClient.h"
#include "2d/Scene.h"
#include "app/FileUtils.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "ui/PageView.h"

namespace {

constexpr float kFrame = 1.0f / 30;
constexpr int kArena = 101;
using Key = engine::EventKeyboard::KeyCode;

engine::Director* director() { return engine::Director::getInstance(); }

// One headless 1280x720 view for the whole program, with the app's resources on the search path.
bool PrepareDirector() {
    static const bool ready = [] {
        engine::GLView* view = engine::GLView::createHeadless(1280, 720);
        if (!view) return false;
        view->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::EXACT_FIT);
        director()->setOpenGLView(view);
        director()->setDesignResolutionSize(engine::Size(1280, 720));
        engine::FileUtils::getInstance()->addSearchPath(ARENA_BENCH_GENERATED_RES);
        return true;
    }();
    return ready;
}

void Frames(int n) {
    for (int i = 0; i < n; ++i) director()->mainLoop(kFrame);
}

bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        director()->mainLoop(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Steps until a frame draws nothing (bounded): the screen is at rest.
bool Settle() {
    for (int i = 0; i < 600; ++i) {
        const unsigned long drawn = director()->getDrawnFrames();
        director()->mainLoop(kFrame);
        if (director()->getDrawnFrames() == drawn) return true;
    }
    return false;
}

void EndScreens() {
    director()->setSkipUnchangedFrames(true);
    media::SetStatsOverlayShown(false);
    director()->runWithScene(engine::Scene::create());
    Frames(2);
    engine::AutoreleasePool::getInstance()->clear();
}

// The main screen with six games, as a game-list reply fills the catalogue.
bool StartMainScreen() {
    std::string json = "{\"ret\":0,\"msg\":\"ok\",\"games\":[";
    for (int i = 0; i < 6; ++i) {
        if (i) json += ",";
        json += "{\"game_id\":" + std::to_string(i + 1) + ",\"game_status\":1,\"game_name\":\"Game " +
                std::to_string(i) + "\",\"game_pic\":\"\",\"bg_pic\":\"\"}";
    }
    json += "]}";
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    CUser::GetInstance()->on_game_list(200, 0, "ok", doc);
    CArenaMainScene* scene = CArenaMainScene::create();
    if (!scene) return false;
    director()->runWithScene(scene);
    Frames(1);
    return Settle();
}

void BM_MainScreenIdleSecond(benchmark::State& state) {
    if (!PrepareDirector() || !StartMainScreen()) {
        state.SkipWithError("the main screen did not come up");
        return;
    }
    director()->setSkipUnchangedFrames(state.range(0) != 0);
    const unsigned long drawnBefore = director()->getDrawnFrames();
    for (auto _ : state) Frames(30);
    state.counters["drawn_per_s"] = benchmark::Counter(
        double(director()->getDrawnFrames() - drawnBefore) / double(state.iterations()));
    EndScreens();
}
BENCHMARK(BM_MainScreenIdleSecond)->ArgName("skip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MainScreenPageTurnFrame(benchmark::State& state) {
    if (!PrepareDirector() || !StartMainScreen()) {
        state.SkipWithError("the main screen did not come up");
        return;
    }
    auto* pages = dynamic_cast<engine::ui::PageView*>(
        director()->getRunningScene()->getChildByNameRecursive("pageView_arenaregionscene"));
    if (!pages) {
        state.SkipWithError("no page view");
        return;
    }
    director()->setSkipUnchangedFrames(false);  // the turn's settling frames cost the same
    engine::EventDispatcher* input = director()->getEventDispatcher();
    Key direction = Key::KEY_RIGHT_ARROW;
    for (auto _ : state) {
        if (!pages->isScrolling()) {
            state.PauseTiming();
            if (pages->getCurrentPageIndex() == 5) direction = Key::KEY_LEFT_ARROW;
            if (pages->getCurrentPageIndex() == 0) direction = Key::KEY_RIGHT_ARROW;
            input->dispatchKeyboardEvent(direction, true);
            input->dispatchKeyboardEvent(direction, false);
            state.ResumeTiming();
        }
        director()->mainLoop(kFrame);
    }
    EndScreens();
}
BENCHMARK(BM_MainScreenPageTurnFrame)->Unit(benchmark::kMillisecond);

// The simulator in process (no game streams, no live stream of its own: the bench hands the view
// its pictures), logged in once and arena 101 entered.
bool EnterArena() {
    static sim::Simulator* simulator = [] {
        sim::Options o;
        o.webPort = o.alsPort = o.gsTcpPort = o.rtmpPort = 0;
        o.bots = 0;
        o.rtmp = false;
        o.game = false;
        auto* s = new sim::Simulator(o);  // lives as long as the program: the login stays on it
        std::string error;
        return s->start(&error) ? s : static_cast<sim::Simulator*>(nullptr);
    }();
    if (!simulator) return false;
    CUser* user = CUser::GetInstance();
    auto arena = std::make_unique<arena_t>();
    auto inArena = [&] {
        *arena = arena_t{};
        return user->GetUserArenaInfo(arena.get()) && arena->arenaid == kArena && arena->liveurl[0] != 0;
    };
    if (!user->IsLogin()) {
        account::WebClient::SetEndpoint("http://127.0.0.1:" + std::to_string(simulator->endpoints().web) + "/api");
        user->Login("screens-bench-device", "android", "100", "bench", "");
        if (!RunUntil([&] { return user->IsLogin() && user->GetGameCount() > 0; }, 20)) return false;
        user->SetUserGameId(1);
        user->GetArenaListForGameFromServer(1);
        user->SetUserArenaId(kArena);
    }
    return RunUntil(inArena, 20);
}

void BM_LiveScreenVideoFrame(benchmark::State& state) {
    if (!PrepareDirector()) {
        state.SkipWithError("no headless view");
        return;
    }
    director()->runWithScene(engine::Scene::create());
    Frames(1);
    if (!EnterArena()) {
        state.SkipWithError("the simulator's arena could not be entered");
        return;
    }
    CArenaLiveSsfivScene* screen = CArenaLiveSsfivScene::create();
    director()->replaceScene(screen);
    Frames(3);
    auto* video = dynamic_cast<CVideoView*>(screen->getChildByName("sprite_arenalive_video"));
    if (!video) {
        state.SkipWithError("no video view on the live screen");
        return;
    }
    video->setVisible(true);
    media::SetStatsOverlayShown(true);
    // Two pictures in turn, as a stream's frames differ from one to the next.
    std::vector<unsigned char> pictures[2];
    for (int k = 0; k < 2; ++k) {
        pictures[k].resize(CVideoView::kFrameBytes);
        for (size_t i = 0; i < pictures[k].size(); ++i) pictures[k][i] = static_cast<unsigned char>((i * (k + 3)) >> 4);
    }
    // decoded: pictures as the decoder hands them over (opaque, in the texture's B G R A order,
    // through the view's sink); otherwise raw R G B A rows with alpha varying.
    const bool decoded = state.range(0) != 0;
    if (decoded)
        for (auto& picture : pictures)
            for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    unsigned long n = 0;
    const unsigned long drawnBefore = director()->getDrawnFrames();
    for (auto _ : state) {
        const std::vector<unsigned char>& f = pictures[++n & 1];
        if (decoded) {
            Ostrel::Video_DATA_OUT out{};
            out.format = Ostrel::OUT_VIDEO_BGRA8888;
            out.width = CVideoView::kWidth;
            out.height = CVideoView::kHeight;
            out.stride = CVideoView::kWidth * 4;
            out.data = f.data();
            out.length = CVideoView::kFrameBytes;
            static_cast<Ostrel::I_VideoRender*>(video)->RenderVideo(&out);
        } else {
            video->RenderFrame(CVideoView::kRGBA8888, f.data(), CVideoView::kFrameBytes, CVideoView::kWidth,
                               CVideoView::kHeight);
        }
        director()->mainLoop(kFrame);
    }
    state.counters["drawn_share"] =
        benchmark::Counter(double(director()->getDrawnFrames() - drawnBefore) / double(state.iterations()));
    EndScreens();
}
BENCHMARK(BM_LiveScreenVideoFrame)->ArgName("decoded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the live screen starts its audio output
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    director()->end();
    director()->mainLoop(0);
    return 0;
}
