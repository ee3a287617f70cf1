// The live screen in process: what it shows of the arena, the overlay's idle hide and wake, the
// views and their focus, and the live server's answers, against the simulator in process.
#include <vector>

#include "LiveFixture.h"
#include "AnyImageView.h"
#include "XMLParser.h"
#include "app/FileUtils.h"
#include "render/Image.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/TextField.h"

namespace livetest {
namespace {

using K = engine::EventKeyboard::KeyCode;
using C = engine::Controller::Key;
using S = CArenaLiveSsfivScene;

// Eight names against a column of six slots, so a full queue runs two entries past the column's
// end. The index here matches the index in the accounts vector built from it.
const char* const kQueueNames[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"};

// Helpers that end in plain values (a position, a text, a joined list of names), so a missing node
// or a wrong focus shows up as a readable mismatch in the comparison.
class LiveScene : public LiveFixture {
protected:
    // Sets the arena's queue and waits until the client has it.
    void SetQueue(const std::vector<int>& ids) {
        // The simulator changes at once, but the client learns of it only as frames run, so the
        // change is followed by a poll of at most 5 seconds on the client's own copy.
        World().setQueue(kArena, ids);
        ASSERT_TRUE(runUntil([&] {
            arena_t& a = Arena();
            // Only the first 24 entries are compared, so a longer list counts as arrived once its
            // first 24 ids match.
            for (size_t i = 0; i < ids.size() && i < 24; ++i)
                if (a.queue[i].accountid != ids[i]) return false;
            // The entry after the last one must be empty too; otherwise a shrinking queue would
            // pass early. Going from {A, B, C} to {A}, entry 0 matches at once, but entry 1 still
            // holds B until the update lands. For an empty list the loop does nothing and this
            // check on entry 0 decides alone.
            return ids.size() >= 24 || a.queue[ids.size()].accountid <= 0;
        }, 5, kFrame));
        // The wait ends when the data is there; these frames give the running scene time to act on
        // it before a test looks.
        frames(2, kFrame);
    }
    // The position is relative to the parent. A missing node gives a point far outside the layout,
    // so the comparison fails instead of dereferencing null.
    engine::Vec2 Pos(const std::string& name) {
        engine::Node* n = Find<engine::Node>(name);
        return n ? n->getPosition() : engine::Vec2(-9999, -9999);
    }
    // Joins the focused names with commas, in the order given. Nothing focused gives "", and two
    // focused buttons give "a,b", which can equal neither single name, so one comparison also
    // proves that the focus is unique.
    std::string FocusedIn(std::initializer_list<const char*> names) {
        std::string out;
        for (const char* n : names)
            if (Focused(n)) out += (out.empty() ? "" : ",") + std::string(n);
        return out;
    }
};

// --- What the screen shows ------------------------------------------------------------------------

TEST_F(LiveScene, TheQueueColumnShowsTheFirstSixEntriesAndTheViewersOwnInGold) {
    StartScreen();
    std::vector<int> accounts;
    for (const char* n : kQueueNames) accounts.push_back(World().createAccount(n, false));
    struct Row {
        const char* what;
        std::vector<int> queue;
        std::vector<std::string> shown;  // per slot; "" hidden
    };
    // The viewer's account id goes into the queue, and the nickname is read from the left panel,
    // so the test depends on no fixed name for the viewer.
    const int self = SelfId();
    const std::string me = TextOf("text_arenalivessfiv_left_usernickname");
    // The rows run on one screen from full to empty, so the later ones also prove that slots
    // filled earlier are hidden again. The gap row keeps Charlie in slot 2: entries do not move up
    // over an empty one.
    const Row rows[] = {
        {"eight entries, the viewer third",
         {accounts[0], accounts[1], self, accounts[3], accounts[4], accounts[5], accounts[6], accounts[7]},
         {"Alpha", "Bravo", me, "Delta", "Echo", "Foxtrot"}},
        {"an empty entry between filled ones", {accounts[0], 0, accounts[2]}, {"Alpha", "", "Charlie", "", "", ""}},
        {"no queue", {}, {"", "", "", "", "", ""}},
    };
    for (const Row& r : rows) {
        SetQueue(r.queue);
        for (int i = 0; i < 6; ++i) {
            const std::string n = std::to_string(i);
            const bool shown = !r.shown[i].empty();
            EXPECT_EQ(Visible("text_arenalivessfiv_right_nickname" + n), shown) << r.what << ", slot " << i;
            EXPECT_EQ(Visible("image_arenalivessfiv_right_head" + n), shown) << r.what << ", slot " << i;
            EXPECT_EQ(Visible("image_arenalivessfiv_right_headbg" + n), shown) << r.what << ", slot " << i;
            // A hidden slot has no expected text or colour, so only its visibility is checked.
            if (!shown) continue;
            EXPECT_EQ(TextOf("text_arenalivessfiv_right_nickname" + n), r.shown[i]) << r.what;
            const engine::Color4B c = Find<engine::ui::Text>("text_arenalivessfiv_right_nickname" + n)->getTextColor();
            // The viewer's row is recognised by its nickname, so none of the names in kQueueNames
            // may equal it.
            const bool gold = r.shown[i] == me;
            // Red and blue tell the two colours apart: 251 and 19 for gold, 255 and 255 otherwise.
            // Green is not compared.
            EXPECT_EQ(int(c.r), gold ? 251 : 255) << r.what << ", slot " << i;
            EXPECT_EQ(int(c.b), gold ? 19 : 255) << r.what << ", slot " << i;
        }
    }
}

TEST_F(LiveScene, HeadsReplaceTheirPlaceholdersAtFixedSizes) {
    StartScreen();
    struct Row {
        const char* name;
        float size, x, y;
    };
    // The first and last slots stand for the whole column: from y 625 down to 275 is 350 over five
    // steps, 70 per slot.
    const Row rows[] = {{"image_arenalivessfiv_left_userhead", 65, 95, 620},
                        {"image_arenalivessfiv_right_head0", 54, 50, 625},
                        {"image_arenalivessfiv_right_head5", 54, 50, 275},
                        {"image_arenalivessfiv_right_championhead", 62, 90, 140},
                        {"image_arenalivessfiv_onstage_p2_head", 60, 150, 270}};
    for (const Row& r : rows) {
        // The cast makes sure that the node now answering to this name is the replacing view and
        // not the layout's placeholder.
        auto* head = dynamic_cast<AnyImageView*>(Find<engine::Node>(r.name));
        ASSERT_NE(head, nullptr) << r.name;
        EXPECT_EQ(head->getContentSize().width, r.size) << r.name;
        EXPECT_EQ(head->getPosition(), engine::Vec2(r.x, r.y)) << r.name;
        // The placeholder lives on under the name with a "0" added, so that of right_head0 ends in
        // right_head00. It must stay in the tree, hidden.
        auto* old = Find<engine::ui::Widget>(std::string(r.name) + "0");
        ASSERT_NE(old, nullptr) << r.name;
        EXPECT_FALSE(old->isVisible()) << r.name;
        // Sharing the parent puts both in the same coordinate space and makes them show and hide
        // with the same panel.
        EXPECT_EQ(old->getParent(), head->getParent()) << r.name;
    }
}

// The own head is square; the ring lies over it, centred on it, and its band covers the square's
// corners while the disc inside shows the head: the head reads round.
TEST_F(LiveScene, TheOwnHeadShowsRoundInItsRing) {
    StartScreen();
    auto* head = Find<AnyImageView>("image_arenalivessfiv_left_userhead");
    auto* ring = Find<engine::ui::ImageView>("image_arenalivessfiv_left_headring");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->getParent(), head->getParent());
    EXPECT_GT(ring->getLocalZOrder(), head->getLocalZOrder()) << "the ring is drawn over the head";
    // World boxes are compared by their centres, so differing anchors or sizes of the two nodes do
    // not matter.
    const engine::Rect headBox = WorldRect(head), ringBox = WorldRect(ring);
    EXPECT_FLOAT_EQ(ringBox.getMinX() + ringBox.size.width / 2, headBox.getMinX() + headBox.size.width / 2);
    EXPECT_FLOAT_EQ(ringBox.getMinY() + ringBox.size.height / 2, headBox.getMinY() + headBox.size.height / 2);

    engine::Image picture;
    ASSERT_TRUE(picture.initWithImageFile(engine::FileUtils::getInstance()->fullPathForFilename(ring->getRenderFile())));
    // One pixel of the picture must equal one point of the ring, because the offsets below, taken
    // from the head's size in points, index pixels directly.
    ASSERT_EQ(picture.getWidth(), int(ring->getContentSize().width));
    // With the head 65 wide, half is 32.5: the corner samples lie 32 out on both axes, the inner
    // ones 19.5, and the side samples 29.25 on one axis.
    const float half = head->getContentSize().width / 2;
    auto alpha = [&](float dx, float dy) {  // offset from the centre, in points of the picture
        // Image rows run downwards while the offset's y points up, hence the minus.
        const int x = int(picture.getWidth() / 2.0f + dx), y = int(picture.getHeight() / 2.0f - dy);
        // Four bytes a pixel with alpha last; a picture decoded to another format would make this
        // index wrong.
        return picture.getData()[(size_t(y) * picture.getWidth() + x) * 4 + 3];
    };
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
            // Half a point inside the corner, so the sample still belongs to the head's square.
            EXPECT_EQ(alpha(sx * (half - 0.5f), sy * (half - 0.5f)), 255) << "a corner of the head is covered";
            EXPECT_EQ(alpha(sx * half * 0.6f, sy * half * 0.6f), 0) << "the head shows inside";
        }
    // Two directions, up and right, are sampled at nine tenths of the half width; together with
    // the opaque corners they hold the band to the corners.
    for (const auto& d : {engine::Vec2(0, half * 0.9f), engine::Vec2(half * 0.9f, 0)})
        EXPECT_EQ(alpha(d.x, d.y), 0) << "the disc reaches the head's sides";
}

TEST_F(LiveScene, ClosingShowsOneBlinkingTipAndClosedLeavesTheArena) {
    StartScreen();
    for (int round = 0; round < 3; ++round) {
        // The status stays 3 while hot changes, so the arena is altered three times during
        // closing. A screen that added a tip on each update would be caught by the count below.
        World().setArenaFields(kArena, [round](sim::Arena& a) { a.status = 3, a.hot = round; });
        ASSERT_TRUE(runUntil([&] { return Arena().status == 3; }, 5, kFrame));
        frames(3, kFrame);
    }
    int tips = 0;
    // The children are counted by hand, since a lookup by name could not tell one tip from three.
    for (engine::Node* child : screen->getChildren())
        if (child->getName() == "sprite_arenalivessfiv_closetip") {
            ++tips;
            // The blinking is recognised by an action running on the sprite.
            EXPECT_GT(child->getNumberOfRunningActions(), 0u);
        }
    EXPECT_EQ(tips, 1);
    EXPECT_FALSE(Visible("panel_arenalivessfiv_top"));
    // It stands between the fighter panels, covering neither.
    for (const char* panel : {"panel_arenalivessfiv_topleft", "panel_arenalivessfiv_topright"})
        EXPECT_FALSE(WorldRect(Find("sprite_arenalivessfiv_closetip")).intersectsRect(WorldRect(Find(panel)))) << panel;

    World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 4; });
    // Leaving is read from the client's own user record: the fetch must succeed and its arenaid
    // must have become -1.
    ASSERT_TRUE(runUntil([&] {
        user_t self{};
        return CUser::GetInstance()->GetUserSelfInfo(&self) && self.arenaid == -1;
    }, 5, kFrame));
}

// --- The overlay ----------------------------------------------------------------------------------

TEST_F(LiveScene, ThirtyIdleSecondsSlideTheOverlayAwayWithThePromptWhenNotQueued) {
    struct Row {
        const char* what;
        bool queued;
        int status;
        bool prompt;
    };
    // The prompt needs both conditions, an open arena and a viewer outside the queue; the second
    // and third rows each break one of them.
    const Row rows[] = {{"open, not queued", false, 1, true},
                        {"open, queued", true, 1, false},
                        {"not open, not queued", false, 2, false}};
    for (const Row& r : rows) {
        // Queue and status are settled before the screen is created, so it starts in the row's
        // state, and the fresh screen starts its idle time from zero.
        SetQueue(r.queued ? std::vector<int>{SelfId()} : std::vector<int>{});
        World().setArenaFields(kArena, [&](sim::Arena& a) { a.status = r.status; });
        ASSERT_TRUE(runUntil([&] { return Arena().status == r.status; }, 5, kFrame));
        StartScreen();
        // 29.5 seconds stay just short of the 30 second limit. The next second crosses it and also
        // leaves time for the slide, which must be over by then.
        Idle(29.5f);
        EXPECT_TRUE(screen->IsOverlayShown()) << r.what;
        Idle(1.0f);
        EXPECT_FALSE(screen->IsOverlayShown()) << r.what;
        EXPECT_FALSE(screen->IsOverlayMoving()) << r.what;
        // The side panels end at x -190 and 1280, while the top panels stay in view, closer to the
        // middle and mirrored: 150 + 1130 = 1280.
        EXPECT_EQ(Pos("panel_arenalivessfiv_left"), engine::Vec2(-190, 0)) << r.what;
        EXPECT_EQ(Pos("panel_arenalivessfiv_right"), engine::Vec2(1280, 0)) << r.what;
        EXPECT_EQ(Pos("panel_arenalivessfiv_topleft"), engine::Vec2(150, 630)) << r.what;
        EXPECT_EQ(Pos("panel_arenalivessfiv_topright"), engine::Vec2(1130, 630)) << r.what;
        EXPECT_EQ(Pos("image_arenalivessfiv_topleft_combosign"), engine::Vec2(135, 10)) << r.what;
        EXPECT_EQ(Pos("text_arenalivessfiv_topright_combonum"), engine::Vec2(55, 10)) << r.what;
        auto* top = Find<engine::Node>("panel_arenalivessfiv_top");
        // The prompt shows itself as an action running on the top panel; without it the panel must
        // be hidden altogether.
        EXPECT_EQ(top->getNumberOfRunningActions() > 0, r.prompt) << r.what;
        if (!r.prompt) {
            EXPECT_FALSE(top->isVisible()) << r.what;
        }
    }
}

TEST_F(LiveScene, OpenViewsKeepTheOverlayAndTheTimerWaitsForTheNextKey) {
    StartScreen();
    // The supporting and signing-up views are left out because the timer treats them differently;
    // the next test covers them.
    const S::View blocking[] = {S::kNicknameView, S::kSignUpOkView, S::kSignUpFailedView, S::kSignUpDisabledView,
                                S::kSignOutView,  S::kOnStageView,  S::kRecordsView,      S::kRulesView,
                                S::kExitView};
    for (S::View v : blocking) {
        // The timer fires once, so each round has to start it again, or from the second view on
        // the 31 seconds would prove nothing.
        screen->RestartArenaLiveSsfivTimer();
        screen->ShowView(v);
        Idle(31);
        EXPECT_TRUE(screen->IsOverlayShown()) << "view " << v;
        EXPECT_EQ(screen->VisibleView(), v);
    }
    // The one-shot timer is spent: closing the view without a key does not hide the overlay.
    screen->ShowView(S::kNoView);
    Idle(40);
    EXPECT_TRUE(screen->IsOverlayShown());
    Key(K::KEY_DOWN_ARROW);
    Idle(30.5f);
    EXPECT_FALSE(screen->IsOverlayShown());
}

TEST_F(LiveScene, TheTimerTakesTheWaitingViewsAwayButNotTheSigningUpView) {
    StartScreen();
    screen->ShowView(S::kSupportingView);
    Idle(30.5f);
    EXPECT_FALSE(screen->IsOverlayShown());
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
    // The key wakes the overlay and starts the idle time anew; the half second lets the slide
    // finish before the next view opens.
    Key(K::KEY_LEFT_ARROW);
    Idle(0.5f);
    ASSERT_TRUE(screen->IsOverlayShown());
    screen->ShowView(S::kSigningUpView);
    Idle(30.5f);
    EXPECT_FALSE(screen->IsOverlayShown());
    // The overlay goes but this view stays, unlike the supporting view above.
    EXPECT_EQ(screen->VisibleView(), S::kSigningUpView);
}

TEST_F(LiveScene, KeysWakeTheHiddenOverlayUnlessASignUpAnswerIsOnScreen) {
    struct Row {
        const char* what;
        S::View view;
        bool pad;
        // A keyboard KeyCode or a controller key stored as int; pad says which of the two it is
        // and which path sends it.
        int code;
        bool wakes;
    };
    // Keyboard and pad differ in one case: under sign-up disabled an arrow key leaves the overlay
    // hidden, while the d-pad wakes it.
    const Row rows[] = {
        {"Left", S::kNoView, false, int(K::KEY_LEFT_ARROW), true},
        {"Back", S::kNoView, false, int(K::KEY_BACK), true},
        {"a letter", S::kNoView, false, int(K::KEY_A), true},
        {"d-pad", S::kNoView, true, C::BUTTON_DPAD_UP, true},
        {"pad X", S::kNoView, true, C::BUTTON_X, true},
        {"Left under sign-up ok", S::kSignUpOkView, false, int(K::KEY_LEFT_ARROW), false},
        {"Left under sign-up failed", S::kSignUpFailedView, false, int(K::KEY_LEFT_ARROW), false},
        {"Left under sign-up disabled", S::kSignUpDisabledView, false, int(K::KEY_LEFT_ARROW), false},
        {"Left while signing up", S::kSigningUpView, false, int(K::KEY_LEFT_ARROW), false},
        {"d-pad under sign-up ok", S::kSignUpOkView, true, C::BUTTON_DPAD_UP, false},
        {"d-pad while signing up", S::kSigningUpView, true, C::BUTTON_DPAD_UP, false},
        {"d-pad under sign-up disabled", S::kSignUpDisabledView, true, C::BUTTON_DPAD_UP, true},
    };
    StartScreen();
    for (const Row& r : rows) {
        // A row that did not wake the overlay leaves it hidden for the next one. The view has to
        // be closed first, because under a sign-up answer the Up key would not wake it either.
        if (!screen->IsOverlayShown()) {
            screen->ShowView(S::kNoView);
            Key(K::KEY_UP_ARROW);
            Idle(0.5f);
        }
        Key(K::KEY_BACK);  // hides the overlay
        Idle(0.5f);
        ASSERT_FALSE(screen->IsOverlayShown()) << r.what;
        // The view opens only after the slide has ended, so the key meets a fully hidden overlay.
        screen->ShowView(r.view);
        if (r.pad) PadKey(r.code);
        else Key(K(r.code));
        Idle(0.5f);
        EXPECT_EQ(screen->IsOverlayShown(), r.wakes) << r.what;
        if (r.wakes) {
            // Awake means slid all the way back to the origin, not merely flagged as shown.
            EXPECT_EQ(Pos("panel_arenalivessfiv_left"), engine::Vec2(0, 0)) << r.what;
        }
    }
}

TEST_F(LiveScene, BackSpaceHidesTheOverlayAsBackDoesButNotWhileTextIsTyped) {
    StartScreen();
    // The typing state belongs to the director, not to the screen, so it must be stopped again
    // before the second press can count as Back.
    engine::Director::getInstance()->startTextInput();  // a text field takes the typing
    Key(K::KEY_BACKSPACE);
    Idle(0.5f);
    EXPECT_TRUE(screen->IsOverlayShown()) << "BackSpace deletes in the text field";
    engine::Director::getInstance()->stopTextInput();
    Key(K::KEY_BACKSPACE);
    Idle(0.5f);
    EXPECT_FALSE(screen->IsOverlayShown());
}

TEST_F(LiveScene, PadBClosesASignUpAnswerWhileHiddenWithoutWaking) {
    StartScreen();
    Key(K::KEY_BACK);
    Idle(0.5f);
    // The overlay is hidden first and the answer opened over it; B is then spent on closing the
    // view.
    screen->ShowView(S::kSignUpFailedView);
    PadKey(C::BUTTON_B);
    Idle(0.5f);
    EXPECT_FALSE(screen->IsOverlayShown());
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
}

// --- Focus ----------------------------------------------------------------------------------------

const char* const kLeft[] = {"button_arenalivessfiv_left_nickname", "button_arenalivessfiv_left_signup",
                             "button_arenalivessfiv_left_onstage",  "button_arenalivessfiv_left_records",
                             "button_arenalivessfiv_left_rules",    "button_arenalivessfiv_left_saysth",
                             "button_arenalivessfiv_left_exit"};

TEST_F(LiveScene, TheLeftPanelMovesUpAndDownWithoutWrapping) {
    StartScreen();
    EXPECT_TRUE(Focused(kLeft[1]));  // the sign-up button first
    EXPECT_TRUE(Highlighted(kLeft[1]));
    struct Row {
        int from;  // -1: none focused
        K key;
        int to;
    };
    // With nothing focused any arrow lands on the first button, index 0, although a fresh screen
    // starts on index 1. At the ends, 0 and 6, the focus stays, and Left and Right do not move it.
    const Row rows[] = {{-1, K::KEY_UP_ARROW, 0},   {-1, K::KEY_DOWN_ARROW, 0}, {-1, K::KEY_LEFT_ARROW, 0},
                        {-1, K::KEY_RIGHT_ARROW, 0}, {0, K::KEY_UP_ARROW, 0},   {0, K::KEY_DOWN_ARROW, 1},
                        {3, K::KEY_UP_ARROW, 2},     {5, K::KEY_DOWN_ARROW, 6}, {6, K::KEY_DOWN_ARROW, 6},
                        {4, K::KEY_LEFT_ARROW, 4},   {4, K::KEY_RIGHT_ARROW, 4}};
    for (const Row& r : rows) {
        screen->SetFocusButton(r.from < 0 ? nullptr : Find<engine::ui::Button>(kLeft[r.from]));
        Key(r.key);
        // All seven buttons are checked, so the one left behind must have lost both focus and
        // highlight.
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(Focused(kLeft[i]), i == r.to) << "from " << r.from << " key " << int(r.key) << ": " << kLeft[i];
            EXPECT_EQ(Highlighted(kLeft[i]), i == r.to) << "from " << r.from << ": " << kLeft[i];
        }
    }
}

TEST_F(LiveScene, EachViewMovesItsFocusByItsTable) {
    StartScreen();
    const char* field = "textfield_arenalivessfiv_nickname_nickname";
    const char* nyes = "button_arenalivessfiv_nickname_yes";
    const char* nno = "button_arenalivessfiv_nickname_no";
    const char* syes = "button_arenalivessfiv_signout_yes";
    const char* sno = "button_arenalivessfiv_signout_no";
    const char* p1 = "button_arenalivessfiv_onstage_upp1";
    const char* p2 = "button_arenalivessfiv_onstage_upp2";
    const char* eyes = "button_arenalivessfiv_exit_yes";
    const char* eno = "button_arenalivessfiv_exit_no";
    const char* win = "button_arenalivessfiv_records_winrank";
    const char* combo = "button_arenalivessfiv_records_comborank";
    const char* ryes = "button_arenalivessfiv_records_yes";
    struct Row {
        S::View view;
        const char* from;  // "" none
        K key;
        const char* to;  // "" none
    };
    // The first move from no focus differs by view: Left and Right both reach "no" when signing
    // out, but on the exit view Left gives "no" and Right gives "yes".
    const Row rows[] = {
        {S::kSignUpOkView, "", K::KEY_UP_ARROW, "button_arenalivessfiv_signupok_yes"},
        {S::kSignUpFailedView, "", K::KEY_RIGHT_ARROW, "button_arenalivessfiv_signupfailed_yes"},
        {S::kRulesView, "", K::KEY_DOWN_ARROW, "button_arenalivessfiv_rules_yes"},
        {S::kSignOutView, "", K::KEY_UP_ARROW, syes},
        {S::kSignOutView, "", K::KEY_LEFT_ARROW, sno},
        {S::kSignOutView, "", K::KEY_RIGHT_ARROW, sno},
        {S::kSignOutView, syes, K::KEY_RIGHT_ARROW, sno},
        {S::kSignOutView, sno, K::KEY_LEFT_ARROW, syes},
        {S::kSignOutView, sno, K::KEY_UP_ARROW, sno},
        {S::kSignOutView, sno, K::KEY_RIGHT_ARROW, sno},
        {S::kOnStageView, "", K::KEY_DOWN_ARROW, p1},
        {S::kOnStageView, "", K::KEY_LEFT_ARROW, p2},
        {S::kOnStageView, "", K::KEY_RIGHT_ARROW, p1},
        {S::kOnStageView, p1, K::KEY_RIGHT_ARROW, p2},
        {S::kOnStageView, p2, K::KEY_DOWN_ARROW, p2},
        {S::kExitView, "", K::KEY_LEFT_ARROW, eno},
        {S::kExitView, "", K::KEY_RIGHT_ARROW, eyes},
        {S::kExitView, eno, K::KEY_LEFT_ARROW, eyes},
        {S::kExitView, eyes, K::KEY_LEFT_ARROW, eyes},
        {S::kNicknameView, "", K::KEY_UP_ARROW, nyes},
        {S::kNicknameView, "", K::KEY_DOWN_ARROW, field},
        {S::kNicknameView, "", K::KEY_LEFT_ARROW, nno},
        {S::kNicknameView, "", K::KEY_RIGHT_ARROW, nyes},
        {S::kNicknameView, nyes, K::KEY_UP_ARROW, field},
        {S::kNicknameView, nno, K::KEY_DOWN_ARROW, nno},
        {S::kNicknameView, field, K::KEY_DOWN_ARROW, nyes},
        {S::kNicknameView, field, K::KEY_RIGHT_ARROW, nno},
        {S::kNicknameView, field, K::KEY_UP_ARROW, field},
        {S::kRecordsView, "", K::KEY_UP_ARROW, ryes},
        {S::kRecordsView, "", K::KEY_DOWN_ARROW, win},
        {S::kRecordsView, "", K::KEY_RIGHT_ARROW, win},
        {S::kRecordsView, win, K::KEY_RIGHT_ARROW, combo},
        {S::kRecordsView, combo, K::KEY_LEFT_ARROW, win},
        {S::kRecordsView, combo, K::KEY_RIGHT_ARROW, ryes},
        {S::kRecordsView, win, K::KEY_DOWN_ARROW, ryes},
        {S::kRecordsView, ryes, K::KEY_DOWN_ARROW, ryes},
        {S::kRecordsView, ryes, K::KEY_UP_ARROW, combo},
        {S::kRecordsView, ryes, K::KEY_LEFT_ARROW, combo},
    };
    // Every button or field named in the rows must be listed here, since only these are cleared
    // before a row and searched after it.
    const std::initializer_list<const char*> all = {field, nyes, nno, syes, sno, p1, p2, eyes, eno, win, combo, ryes,
                                                    "button_arenalivessfiv_signupok_yes",
                                                    "button_arenalivessfiv_signupfailed_yes",
                                                    "button_arenalivessfiv_rules_yes"};
    for (const Row& r : rows) {
        screen->ShowView(r.view);
        // Clears any focus left by the previous row or set by showing the view, so the row starts
        // from exactly its own.
        for (const char* n : all) Find<engine::ui::Widget>(n)->setFocused(false);
        if (*r.from) Find<engine::ui::Widget>(r.from)->setFocused(true);
        Key(r.key);
        EXPECT_EQ(FocusedIn(all), r.to) << "view " << r.view << " from '" << r.from << "' key " << int(r.key);
        // Ends any text input the field has taken up, so it does not carry over into the next
        // row's key.
        Find<engine::ui::TextField>(field)->detachWithIME();
    }
}

// Without a picture (the stream cannot be reached here) the overlay keeps following the arena and a
// small tip says the picture is reconnecting.
TEST_F(LiveScene, WithoutAPictureTheOverlayKeepsWorkingAndSaysThePictureIsReconnecting) {
    StartScreen();
    EXPECT_FALSE(Shown("panel_arenalivessfiv_reconnect"));
    // Four seconds without a picture are enough for the tip, which is not there on a fresh screen.
    Idle(4);
    EXPECT_TRUE(Shown("panel_arenalivessfiv_reconnect"));
    EXPECT_EQ(TextOf("text_arenalivessfiv_reconnect"), shell::LocalizedString("arenalive_reconnecting"));
    EXPECT_FALSE(Shown(S::kPictureFlowingName));
    // A queue change and a key press show that data and input still get through while the tip is
    // up; Down moves from the initial sign-up button, index 1, to index 2.
    SetQueue({World().createAccount("Still Here", false)});
    EXPECT_EQ(TextOf("text_arenalivessfiv_right_nickname0"), "Still Here");
    Key(K::KEY_DOWN_ARROW);
    EXPECT_TRUE(Focused(kLeft[2]));
}

}  // namespace
}  // namespace livetest
