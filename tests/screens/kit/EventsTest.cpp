// Typed custom events: delivery of each payload kind, posting from another thread, and removal of
// exactly one set's listeners.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "ArenaEvents.h"
#include "ScreenFixture.h"

namespace {

using Ostrel::als_result_t;

// A handler for another payload type than its event's does not compile.
static_assert(std::is_constructible<events::Handler<const als_result_t*>, void (*)(const als_result_t*)>::value);
// is_constructible turns a mismatched handler into a compile-time false, so the rejection can be
// checked while this file itself still builds.
static_assert(!std::is_constructible<events::Handler<const als_result_t*>, void (*)(const std::string*)>::value);
static_assert(!std::is_constructible<events::Handler<const char*>, void (*)(const als_result_t*)>::value);
// "arenainfo_update" carries two kinds: its handlers take nothing.
static_assert(std::is_same<events::Handler<decltype(events::kArenaInfoUpdate)::Payload>, std::function<void()>>::value);

// The base SetUp runs before the empty scene is started; the tests then need no screen of their
// own, only the event calls and, for posted events, frames to run.
class EventsTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        runEmptyScene();
    }
};

TEST_F(EventsTest, EachPayloadKindArrivesAsDeclared) {
    events::EventListeners listeners;
    std::string text, record;
    // The start values differ from what is expected below (code -1 against 7, reason -1 against
    // 4), so a handler that never runs fails its check.
    int code = -1, reason = -1, empty = 0, arena = 0;
    // Building a std::string from a null pointer is undefined, so a null payload is recorded as
    // "(null)" and fails the comparison instead.
    listeners.Listen(events::kLoginFailed, [&](const char* t) { text = t ? t : "(null)"; });
    listeners.Listen(events::kJoinQueueFailed, [&](const als_result_t* r) {
        code = r->code;
        record = r->text;
    });
    listeners.Listen(events::kBattleKicked, [&](int r) { reason = r; });
    listeners.Listen(events::kJoinQueueOk, [&] { ++empty; });
    listeners.Listen(events::kArenaInfoUpdate, [&] { ++arena; });

    // No frame runs between these calls and the checks, so Dispatch has to call the handlers
    // before it returns.
    events::Dispatch(events::kLoginFailed, "refused");
    als_result_t result{7, "queue full"};
    events::Dispatch(events::kJoinQueueFailed, &result);
    events::Dispatch(events::kBattleKicked, 4);
    events::Dispatch(events::kJoinQueueOk);
    const std::string json = "{}";
    // One event is sent with a string and then with a result record; the handler without
    // parameters counts both, which gives 2.
    events::Dispatch(events::kArenaInfoUpdate, &json);
    events::Dispatch(events::kArenaInfoUpdate, &result);

    EXPECT_EQ(text, "refused");
    EXPECT_EQ(code, 7);
    EXPECT_EQ(record, "queue full");
    EXPECT_EQ(reason, 4);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(arena, 2);
}

TEST_F(EventsTest, PostedEventsArriveOnTheMainThreadWithTheirOwnCopy) {
    events::EventListeners listeners;
    std::string comment, text;
    int bitrate = 0;
    std::thread::id where;
    listeners.Listen(events::kCommentUpdate, [&](const Ostrel::als_comment_t* c) {
        comment = c->text;
        where = std::this_thread::get_id();
    });
    listeners.Listen(events::kBattleNetworkBad, [&](int b) { bitrate = b; });
    listeners.Listen(events::kUpdateFail, [&](const char* t) { text = t; });
    std::thread poster([] {
        auto c = std::make_unique<Ostrel::als_comment_t>();
        c->text = "gg";
        // The record is handed over by unique_ptr, so the posting thread no longer owns it after
        // this call.
        events::Post(events::kCommentUpdate, std::move(c));
        events::Post(events::kBattleNetworkBad, 3072);
        std::string failure = "no answer";
        // The string is changed right after the post and destroyed when the thread ends, so "no
        // answer" can arrive only if Post took a copy.
        events::Post(events::kUpdateFail, failure);
        failure = "changed after posting";
    });
    // Joining first means all three events are posted before the check below, and nothing else is
    // running that could change the strings while they are read.
    poster.join();
    EXPECT_EQ(comment, "");  // nothing before the main thread's next frame
    // The wait watches the event posted last; the checks that follow rely on the two earlier ones
    // having been delivered by then.
    ASSERT_TRUE(runUntil([&] { return !text.empty(); }, 5, kFrame));
    EXPECT_EQ(comment, "gg");
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_EQ(bitrate, 3072);
    EXPECT_EQ(text, "no answer");
}

TEST_F(EventsTest, RemoveAllTakesOnlyItsOwnListenersAlsoFromInsideAHandler) {
    int outgoing = 0, incoming = 0;
    // Held by pointer so that this set can be destroyed in the middle of the test while screenB
    // lives on.
    auto screenA = std::make_unique<events::EventListeners>();
    events::EventListeners screenB;
    // Both sets listen to kGameListOk, so a removal that went by event instead of by set would
    // also silence screenB and leave incoming at 0.
    screenA->Listen(events::kGameListOk, [&](const char*) { ++outgoing; });
    screenA->Listen(events::kLoginOk, [&](const char*) { ++outgoing; });
    screenB.Listen(events::kGameListOk, [&](const char*) { ++incoming; });
    EXPECT_EQ(screenA->Count(), 2u);

    screenA->RemoveAll();
    EXPECT_EQ(screenA->Count(), 0u);
    events::Dispatch(events::kGameListOk, "ok");
    events::Dispatch(events::kLoginOk, "ok");
    EXPECT_EQ(outgoing, 0);
    EXPECT_EQ(incoming, 1);

    // A handler that removes its own set: the rest of that dispatch and later ones reach nothing.
    events::EventListeners self;
    int calls = 0;
    // The removing handler is registered first: it raises calls to 1 and drops both, so a second
    // handler that still ran, or a second dispatch that still arrived, would push the count past
    // 1.
    self.Listen(events::kSaySomethingClosed, [&] {
        ++calls;
        self.RemoveAll();
    });
    self.Listen(events::kSaySomethingClosed, [&] { ++calls; });
    events::Dispatch(events::kSaySomethingClosed);
    events::Dispatch(events::kSaySomethingClosed);
    EXPECT_EQ(calls, 1);

    // Destroying a set removes its listeners too.
    screenA->Listen(events::kGameListOk, [&](const char*) { ++outgoing; });
    // The set was filled again after RemoveAll, so outgoing staying 0 is due to the destruction
    // alone, while incoming goes from 1 to 2.
    screenA.reset();
    events::Dispatch(events::kGameListOk, "ok");
    EXPECT_EQ(outgoing, 0);
    EXPECT_EQ(incoming, 2);
}

}  // namespace
