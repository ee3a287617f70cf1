// The live screen in process: what it shows of the arena, the overlay's idle hide and wake, the
// views and their focus, the answers of the live server.
#include "LiveFixture.h"

namespace livetest {
namespace {

using K = engine::EventKeyboard::KeyCode;

class LiveScene : public LiveFixture {};

TEST_F(LiveScene, Smoke) {
    World().setQueue(kArena, {World().createAccount("Alpha", false), SelfId(), World().createAccount("Gamma", false)});
    ASSERT_TRUE(runUntil([&] { return Arena().queue[2].accountid > 0; }));
    StartScreen();
    frames(10);
    Shot("/tmp/live-smoke.png");
    EXPECT_TRUE(Visible("text_arenalivessfiv_right_nickname1"));
}

}  // namespace
}  // namespace livetest
