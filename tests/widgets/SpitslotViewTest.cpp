// The quick-comment list and the free-text input on a manual clock: the send limit with its toast,
// key navigation with the table scrolling from row 5, choosing, closing, the input's focus moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArenaEvents.h"
#include "SpitslotSending.h"
#include "SpitslotView.h"
#include "Tips.h"
#include "AppUiFixture.h"
#include "XMLParser.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "render/Label.h"
#include "render/Scale9Sprite.h"
#include "render/Sprite.h"
#include "ui/Helper.h"
#include "ui/TextField.h"

namespace {

// One call that reached the sender, kept so that tests can check both the type and the text.
struct Sent {
    Ostrel::ENUM_ALS_COMMENT_TYPE type;
    std::string text;
};

class SpitslotViewTest : public uitest::AppUiFixture {
protected:
    void SetUp() override {
        AppUiFixture::SetUp();
        // The sender is process-wide and this lambda captures the fixture, so TearDown must take
        // it out before the fixture dies. It returns 0, after which the limit starts.
        spitslot::SetSender([this](Ostrel::ENUM_ALS_COMMENT_TYPE type, const std::string& text) {
            sent.push_back({type, text});
            return 0;
        });
        scene = runEmptyScene();
        g_timeLimit = 7;  // a new list starts the limit afresh
        list = SpitslotView::create();
        ASSERT_NE(list, nullptr);
        // create() itself resets the shared countdown. Without that, a limit left by an earlier
        // test would block the first send of the next one.
        EXPECT_EQ(g_timeLimit, 0);
        scene->addChild(list);
        ASSERT_TRUE(list->createSpitslotInput(scene));
        input = list->getSpitslotInput();
        // Counts the closing events. Many tests tell two ways of closing apart only by whether
        // this number moved.
        closed = director->getEventDispatcher()->addCustomEventListener(events::kSaySomethingClosed.name,
                                                                        [this](engine::EventCustom*) { ++closings; });
        frames(1, kFrame);
    }
    void TearDown() override {
        // Removes every listener registered under this name, among them the one that captures this
        // fixture and would otherwise point to a dead object.
        director->getEventDispatcher()->removeCustomEventListeners(events::kSaySomethingClosed.name);
        spitslot::SetSender(nullptr);
        AppUiFixture::TearDown();
    }
    // A cell counts as selected when its sprite shows the select picture. A cell that is scrolled
    // out of view has no object, so the answer for it is false.
    bool Selected(int index) {
        engine::ui::TableViewCell* cell = list->getTableView()->cellAtIndex(index);
        if (!cell) return false;
        auto* sprite = dynamic_cast<engine::Sprite*>(cell->getChildByTag(CustomTableViewCell::kSpriteTag));
        return sprite && sprite->getFileName() == SpitslotView::kSelectPicture;
    }
    // Adds up the selected cells in view. A result of 1 also proves that the previous cell got its
    // normal picture back.
    int SelectedCount() {
        int n = 0;
        for (int i = 0; i < SpitslotView::kCellCount; ++i) n += Selected(i);
        return n;
    }
    float OffsetY() { return list->getTableView()->getContentOffset().y; }
    // Counts toasts that are direct children of the scene. A toast removes itself when its
    // animation ends, so this must be asked soon after the send.
    int Toasts() {
        int n = 0;
        for (engine::Node* child : scene->getChildren()) n += dynamic_cast<NoteTip*>(child) != nullptr;
        return n;
    }
    // The cell must be in view, as cellAtIndex gives null for any other. The result is in world
    // coordinates and follows the table's scroll.
    engine::Vec2 CellCentre(int index) {
        engine::ui::TableViewCell* cell = list->getTableView()->cellAtIndex(index);
        return cell->convertToWorldSpace(engine::Vec2(SpitslotView::kCellWidth / 2, SpitslotView::kCellHeight / 2));
    }
    // Uses touch id 0 throughout, so a BEGAN and the ENDED or CANCELLED after it belong to the
    // same finger.
    void Touch(engine::EventTouch::EventCode code, const engine::Vec2& at) {
        director->getEventDispatcher()->dispatchTouch(code, 0, at);
    }

    std::vector<Sent> sent;
    engine::Scene* scene = nullptr;
    SpitslotView* list = nullptr;
    SpitslotInput* input = nullptr;
    engine::EventListenerCustom* closed = nullptr;
    int closings = 0;
};

// Twelve rows of 50 make 600 points of content behind a window of 300, so half of the list is out
// of view at the start.
TEST_F(SpitslotViewTest, ListsTwelveLocalisedCommentsInSixRowsOf338By50) {
    engine::ui::TableView* table = list->getTableView();
    EXPECT_EQ(table->getNumberOfCells(), 12);
    EXPECT_EQ(table->getViewSize().height, 6 * 50);
    EXPECT_EQ(table->getInnerContainerSize().height, 12 * 50);
    for (int i = 0; i < 6; ++i) {
        engine::ui::TableViewCell* cell = table->cellAtIndex(i);
        ASSERT_NE(cell, nullptr) << i;
        auto* label = dynamic_cast<engine::Label*>(cell->getChildByTag(CustomTableViewCell::kLabelTag));
        ASSERT_NE(label, nullptr);
        const std::string key = "spitslot_" + std::to_string(i);
        EXPECT_EQ(label->getString(), shell::LocalizedString(key.c_str()));
        EXPECT_FALSE(label->getString().empty());
    }
    EXPECT_EQ(table->cellAtIndex(6), nullptr);  // only what is in view exists
    // A new list highlights nothing; tableCellHighlightKeyCode then puts the highlight on the
    // cursor's cell, which is cell 0.
    EXPECT_EQ(SelectedCount(), 0);
    list->tableCellHighlightKeyCode();
    EXPECT_TRUE(Selected(0));
}

TEST_F(SpitslotViewTest, OneCommentPerTenSecondsAndATooSoonOneShowsTheToast) {
    list->keyEvent(SPITSLOT_KEY_ENTER);  // quick comment from cell 0
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Ostrel::ALS_COMMENT_QUICK);
    EXPECT_EQ(sent[0].text, shell::LocalizedString("spitslot_0"));
    EXPECT_EQ(g_timeLimit, 10);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(closings, 1);

    // 30 frames make one second, so 150 frames take the countdown from 10 to 5.
    frames(5 * 30, kFrame);  // 5 s later a typed one is refused with the toast
    EXPECT_EQ(g_timeLimit, 5);
    input->setVisible(true);
    input->setText("typed too soon");
    input->keyEvent(SPITSLOT_KEY_LEFT);  // cancel -> ok
    input->keyEvent(SPITSLOT_KEY_ENTER);
    // The refused text is not kept for later, and the input closes just as it does after a
    // successful send.
    EXPECT_EQ(sent.size(), 1u);
    ASSERT_EQ(Toasts(), 1);
    EXPECT_FALSE(input->isVisible());

    // These 151 frames bring the total to 301, just past the 10 s of the limit.
    frames(5 * 30 + 1, kFrame);  // 10 s after the first: accepted
    EXPECT_EQ(g_timeLimit, 0);
    input->setVisible(true);
    input->setText("typed in time");
    // Hiding and showing the input again leaves the focus on ok, so Enter sends without a Left
    // first.
    input->keyEvent(SPITSLOT_KEY_ENTER);  // ok still focused
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].type, Ostrel::ALS_COMMENT_TEXT);
    EXPECT_EQ(sent[1].text, "typed in time");
    EXPECT_EQ(g_timeLimit, 10);
}

// A missing sender differs from a send that comes too soon: Send returns false, but there is no
// toast and the countdown stays at 0.
TEST_F(SpitslotViewTest, WithoutASenderNothingIsSentAndTheLimitDoesNotStart) {
    spitslot::SetSender(nullptr);
    EXPECT_FALSE(spitslot::Send(Ostrel::ALS_COMMENT_TEXT, "nowhere to go"));
    EXPECT_EQ(g_timeLimit, 0);
    EXPECT_EQ(Toasts(), 0);
    EXPECT_TRUE(sent.empty());
}

// Each row: a key, then the cursor, its row, and the table's scroll in rows past the top.
struct NavStep {
    // The cursor is the cell's index, 0 to 11, and the row is its place in the six-row window, 0
    // to 5. In each step scrolledRows equals cursor minus row, for example 11 - 5 = 6, which is a
    // quick check when adding steps.
    int key;
    int cursor;
    int row;
    int scrolledRows;
};

TEST_F(SpitslotViewTest, KeysMoveTheCursorInItsWindowAndScrollOneRowAtTheEdges) {
    list->setVisible(true);
    list->tableCellHighlightKeyCode();
    // Taken before the first key so that the scroll is measured as a difference. The offset grows
    // by 50 for each row scrolled down, whatever value it starts from.
    const float top = OffsetY();
    const std::vector<NavStep> steps = {
        {SPITSLOT_KEY_UP, 0, 0, 0},                                       // nothing above cell 0
        {SPITSLOT_KEY_DOWN, 1, 1, 0}, {SPITSLOT_KEY_DOWN, 2, 2, 0}, {SPITSLOT_KEY_DOWN, 3, 3, 0},
        {SPITSLOT_KEY_DOWN, 4, 4, 0}, {SPITSLOT_KEY_DOWN, 5, 5, 0},
        {SPITSLOT_KEY_DOWN, 6, 5, 1},                                     // from row 5: scroll, stay on row 5
        {SPITSLOT_KEY_DOWN, 7, 5, 2}, {SPITSLOT_KEY_DOWN, 8, 5, 3}, {SPITSLOT_KEY_DOWN, 9, 5, 4},
        {SPITSLOT_KEY_DOWN, 10, 5, 5}, {SPITSLOT_KEY_DOWN, 11, 5, 6},
        {SPITSLOT_KEY_DOWN, 11, 5, 6},                                    // nothing past cell 11
        {SPITSLOT_KEY_LEFT, 11, 5, 6}, {SPITSLOT_KEY_RIGHT, 11, 5, 6},    // not the list's keys
        {SPITSLOT_KEY_UP, 10, 4, 6}, {SPITSLOT_KEY_UP, 9, 3, 6}, {SPITSLOT_KEY_UP, 8, 2, 6},
        {SPITSLOT_KEY_UP, 7, 1, 6}, {SPITSLOT_KEY_UP, 6, 0, 6},
        {SPITSLOT_KEY_UP, 5, 0, 5},                                       // from row 0: scroll back
        {SPITSLOT_KEY_UP, 4, 0, 4},
    };
    // Each step goes on from the state the last one left, so a row inserted in the table changes
    // what the rows after it should expect.
    for (size_t i = 0; i < steps.size(); ++i) {
        const NavStep& s = steps[i];
        list->keyEvent(s.key);
        EXPECT_EQ(list->getCursor(), s.cursor) << "step " << i;
        EXPECT_EQ(list->getCursorRow(), s.row) << "step " << i;
        EXPECT_FLOAT_EQ(OffsetY() - top, 50.0f * s.scrolledRows) << "step " << i;
        EXPECT_TRUE(Selected(s.cursor)) << "step " << i;
        // Scrolling brings in cells that were out of view, so this also checks that none of them
        // arrives with the select picture on it.
        EXPECT_EQ(SelectedCount(), 1) << "step " << i;
    }
    EXPECT_EQ(sent.size(), 0u);
    EXPECT_EQ(closings, 0);
}

TEST_F(SpitslotViewTest, EnterOnTheLastCellOpensAnEmptyInputAndClosesTheListWithoutTheEvent) {
    list->setVisible(true);
    // Cell 11 is the one that leads to free text. The cursor starts at cell 0 even without the
    // highlight call, so eleven Downs reach it.
    for (int i = 0; i < 11; ++i) list->keyEvent(SPITSLOT_KEY_DOWN);
    // Leaves some text behind so that the empty field below shows that opening the input clears
    // it.
    input->setText("old text");
    list->keyEvent(SPITSLOT_KEY_ENTER);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(input->isVisible());
    EXPECT_EQ(input->getTextField()->getString(), "");
    // The input takes over from the list, so the event stays out here. A listener would otherwise
    // be told that it is all over while the input is still open.
    EXPECT_EQ(closings, 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(SpitslotViewTest, BackClosesTheListWithTheEvent) {
    list->setVisible(true);
    list->keyEvent(SPITSLOT_KEY_BACK);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(SpitslotViewTest, TappingACellSendsItAndKeysResumeFromWhatIsInViewAfterATouch) {
    list->setVisible(true);
    list->tableCellHighlightKeyCode();
    // Downs one to five walk to row 5, and the last two scroll a row each.
    for (int i = 0; i < 7; ++i) list->keyEvent(SPITSLOT_KEY_DOWN);  // cursor 7, cells 2..7 in view
    ASSERT_EQ(list->getCursor(), 7);
    const engine::Vec2 at = CellCentre(3);
    Touch(engine::EventTouch::EventCode::BEGAN, at);
    EXPECT_TRUE(Selected(3));
    // BEGAN alone moves the highlight to the touched cell and takes it off the cursor's cell;
    // nothing is sent until ENDED.
    EXPECT_FALSE(Selected(7));
    Touch(engine::EventTouch::EventCode::ENDED, at);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, shell::LocalizedString("spitslot_3"));
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(list->isVisible());
    // -1 means that a touch came last and the keys have no position. The table keeps its scroll
    // while hidden, so cells 2 to 7 are still in view when it is shown again.
    EXPECT_EQ(list->getCursor(), -1);

    // Down after a touch: the first cell in view, on row 0; Up: the last one, on row 5.
    list->setVisible(true);
    list->keyEvent(SPITSLOT_KEY_DOWN);
    EXPECT_EQ(list->getCursor(), 2);
    EXPECT_EQ(list->getCursorRow(), 0);
    EXPECT_TRUE(Selected(2));
    Touch(engine::EventTouch::EventCode::BEGAN, CellCentre(4));
    // A cancelled touch sends nothing and leaves the list open, but it still clears the cursor. Up
    // therefore starts at cell 7 instead of moving up from cell 2.
    Touch(engine::EventTouch::EventCode::CANCELLED, CellCentre(4));
    list->keyEvent(SPITSLOT_KEY_UP);
    EXPECT_EQ(list->getCursor(), 7);
    EXPECT_EQ(list->getCursorRow(), 5);
    EXPECT_EQ(SelectedCount(), 1);
    EXPECT_EQ(sent.size(), 1u);
}

// A complete touch at a point beside the table counts as Back does: the list hides and the event
// goes out once.
TEST_F(SpitslotViewTest, ATouchOutsideTheOpenListClosesIt) {
    list->setVisible(true);
    Touch(engine::EventTouch::EventCode::BEGAN, engine::Vec2(1000, 100));
    Touch(engine::EventTouch::EventCode::ENDED, engine::Vec2(1000, 100));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(closings, 1);
    Touch(engine::EventTouch::EventCode::BEGAN, engine::Vec2(1000, 100));  // closed: nothing more
    Touch(engine::EventTouch::EventCode::ENDED, engine::Vec2(1000, 100));
    EXPECT_EQ(closings, 1);
}

// --- The input view -------------------------------------------------------------------------------

struct FocusStep {
    int key;
    int focused;
    bool keyboard;  // the text field has the on-screen keyboard
};

// The focus starts on cancel. Up leads to the field from either button, while Down from the field
// goes to ok, even when the field was entered from cancel.
TEST_F(SpitslotViewTest, InputFocusMovesBetweenFieldOkAndCancel) {
    input->setVisible(true);
    EXPECT_EQ(input->getFocusedControl(), SpitslotInput::kCancel);
    const std::vector<FocusStep> steps = {
        {SPITSLOT_KEY_RIGHT, SpitslotInput::kCancel, false},  // nothing right of cancel
        {SPITSLOT_KEY_DOWN, SpitslotInput::kCancel, false},
        {SPITSLOT_KEY_LEFT, SpitslotInput::kOk, false},
        {SPITSLOT_KEY_LEFT, SpitslotInput::kOk, false},       // nothing left of ok
        {SPITSLOT_KEY_RIGHT, SpitslotInput::kCancel, false},
        {SPITSLOT_KEY_UP, SpitslotInput::kField, true},       // up from cancel opens the keyboard
        {SPITSLOT_KEY_UP, SpitslotInput::kField, true},
        {SPITSLOT_KEY_LEFT, SpitslotInput::kField, true},
        {SPITSLOT_KEY_DOWN, SpitslotInput::kOk, false},       // down closes it again
        {SPITSLOT_KEY_UP, SpitslotInput::kField, true},       // up from ok as well
    };
    // Steps build on each other, as in the list's key table. The keyboard must be attached exactly
    // while the field has the focus.
    for (size_t i = 0; i < steps.size(); ++i) {
        input->keyEvent(steps[i].key);
        EXPECT_EQ(input->getFocusedControl(), steps[i].focused) << "step " << i;
        EXPECT_EQ(input->getTextField()->isAttachedWithIME(), steps[i].keyboard) << "step " << i;
        int highlighted = 0;
        for (int tag : {SpitslotInput::kField, SpitslotInput::kOk, SpitslotInput::kCancel}) {
            auto* w = dynamic_cast<engine::ui::Widget*>(engine::ui::Helper::seekWidgetByTag(input, tag));
            ASSERT_NE(w, nullptr);
            // Highlight and focus are separate states of a widget. The sum shows that one control
            // is lit, and the next line that the focus is on the expected one and on no other.
            highlighted += w->isHighlighted();
            EXPECT_EQ(w->isFocused(), tag == steps[i].focused) << "step " << i << " tag " << tag;
        }
        EXPECT_EQ(highlighted, 1) << "step " << i;
    }
}

TEST_F(SpitslotViewTest, HidingTheInputFromOutsideClosesItsKeyboard) {
    input->setVisible(true);
    input->keyEvent(SPITSLOT_KEY_UP);
    ASSERT_TRUE(input->getTextField()->isAttachedWithIME());
    input->setVisible(false);  // as a screen hides every view at once
    EXPECT_FALSE(input->getTextField()->isAttachedWithIME());
    // Text that arrives after the hiding must not land in a field nobody sees.
    director->dispatchTextInput("stray");
    EXPECT_EQ(input->getTextField()->getString(), "");
    // A plain setVisible(false) raises no closing event, unlike ok, cancel and Back. The code that
    // hides the view must not rely on one.
    EXPECT_EQ(closings, 0);
}

TEST_F(SpitslotViewTest, OkWithAnEmptyTextSendsNothingButClosesAndCancelNeverSends) {
    input->setVisible(true);
    input->setText("");
    input->keyEvent(SPITSLOT_KEY_LEFT);
    input->keyEvent(SPITSLOT_KEY_ENTER);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(input->isVisible());
    EXPECT_EQ(closings, 1);
    // An empty text never gets as far as starting the countdown, so the user can send a real
    // comment at once.
    EXPECT_EQ(g_timeLimit, 0);

    input->setVisible(true);
    input->setText("not sent");
    // The focus is still on ok from the first part, so one Right reaches cancel.
    input->keyEvent(SPITSLOT_KEY_RIGHT);
    input->keyEvent(SPITSLOT_KEY_ENTER);  // cancel
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(closings, 2);
    input->setVisible(true);
    input->keyEvent(SPITSLOT_KEY_BACK);
    EXPECT_FALSE(input->isVisible());
    EXPECT_EQ(closings, 3);
}

TEST_F(SpitslotViewTest, ATypedCommentStaysWithinWhatTheLiveServerTakes) {
    // Four-byte characters: the field's character limit is what keeps the text within 1024 bytes.
    std::string flood;
    // These four bytes are a single UTF-8 character, so the flood is 400 characters or 1600 bytes,
    // well over the limit.
    for (int i = 0; i < 400; ++i) flood += "\xF0\x9F\x98\x80";
    input->getTextField()->setString(flood);
    const std::string kept = input->getTextField()->getString();
    // The field counts characters, not bytes, and cuts between them: what is kept is an exact
    // multiple of 4 bytes. For this to stay within 1024 bytes, kMaxTextChars can be at most 256.
    EXPECT_EQ(kept.size(), size_t(spitslot::kMaxTextChars) * 4);
    input->setVisible(true);
    input->keyEvent(SPITSLOT_KEY_LEFT);
    input->keyEvent(SPITSLOT_KEY_ENTER);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_LE(sent[0].text.size(), spitslot::kMaxTextBytes);
    // The text is sent exactly as the field kept it, so the byte limit did not cut it a second
    // time.
    EXPECT_EQ(sent[0].text, kept);
}

struct CutCase {
    std::string text;
    // The expected length after the cut, in bytes and not in characters.
    size_t bytes;
};

class SpitslotCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(SpitslotCut, CutsAtACharacterBoundaryWithinTheLimit) {
    const std::string cut = spitslot::CutToLimit(GetParam().text);
    EXPECT_EQ(cut.size(), GetParam().bytes);
    // The length alone would not show that the right part was kept; this checks that the result is
    // the beginning of the original text.
    EXPECT_EQ(GetParam().text.compare(0, cut.size(), cut), 0);
}

// The two-byte character after 1023 letters fills bytes 1024 and 1025. Cutting at 1024 would keep
// only its first half, so it goes whole and 1023 bytes remain. After 1022 letters it ends exactly
// at byte 1024 and stays, and only the b is lost.
INSTANTIATE_TEST_SUITE_P(Texts, SpitslotCut,
                         ::testing::Values(CutCase{"short", 5}, CutCase{std::string(1024, 'a'), 1024},
                                           CutCase{std::string(1025, 'a'), 1024},
                                           // a two-byte character straddling byte 1024 goes whole
                                           CutCase{std::string(1023, 'a') + "\xC3\xA9" + "b", 1023},
                                           CutCase{std::string(1022, 'a') + "\xC3\xA9" + "b", 1024}),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             // The index is needed because two texts are 1025 bytes long, the
                             // plain one and 1022 + 2 + 1. Names made from the size alone would
                             // clash.
                             return "Bytes" + std::to_string(info.param.text.size()) + "Case" + std::to_string(info.index);
                         });

}  // namespace
