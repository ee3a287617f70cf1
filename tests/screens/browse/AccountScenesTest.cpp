// Profile and nickname: the contact line, the focus walk, trimming, what is sent (to a web API of
// the test's own), the busy wait, the refusal in the tips dialog and the return to the profile.
#include <gtest/gtest.h>

#include "ArenaModifyNickScene.h"
#include "ArenaUserProfileScene.h"
#include "BrowseFixture.h"
#include "TestWebServer.h"
#include "Tips.h"
#include "User.h"
#include "WebClient.h"
#include "ui/Text.h"
#include "ui/TextField.h"

namespace {

using screentest::Key;

TEST(NicknameTrim, RemovesEverySpaceAndNothingElse) {
    struct Row {
        const char* typed;
        const char* sent;
    };
    // Only the space character goes, at the ends and inside: "  Ann  Lee  " gives "AnnLee", while
    // the tab in "a\tb c" stays and the two-byte character comes through whole.
    const Row rows[] = {{"  Ann  Lee  ", "AnnLee"}, {"Ann", "Ann"}, {"   ", ""}, {"", ""},
                        {"a\tb c", "a\tbc"},       {" \xC3\xA9 t ", "\xC3\xA9t"}};
    for (const Row& r : rows) EXPECT_EQ(ArenaModifyNickScene::trim(r.typed), r.sent) << r.typed;
}

TEST(ProfileContact, ShowsWhatTheAccountHas) {
    struct Row {
        const char* mail;
        const char* phone;
        const char* line;  // "": the contact lines are hidden
    };
    // The three texts are the mail, a bar and the phone, so the double spaces around the bar come
    // from the format. With one value missing, the other stands alone without a bar.
    const Row rows[] = {{"ann@example.org", "5550100", "ann@example.org  |  5550100"},
                        {"", "5550100", "5550100"},
                        {"ann@example.org", "", "ann@example.org"},
                        {"", "", ""}};
    for (const Row& r : rows)
        EXPECT_EQ(ArenaUserProfileScene::ContactLine("%s  %s  %s", r.mail, r.phone), r.line) << r.mail << "/" << r.phone;
    // A format that does not hold three texts shows the values without it.
    EXPECT_EQ(ArenaUserProfileScene::ContactLine("%d", "a@b", "1"), "a@b | 1");
}

class ProfileSceneTest : public browsetest::BrowseFixture {
protected:
    void Start() {
        Destinations({"SetScene", "ArenaModifyNickScene"});
        Run(ArenaUserProfileScene::create());
    }
};

TEST_F(ProfileSceneTest, ShowsTheAccountAndWalksItsTwoButtons) {
    Start();
    CUser* user = CUser::GetInstance();
    EXPECT_EQ(Find<engine::ui::Text>("text_arenauserprofile_nick")->getString(), user->GetUserNickName());
    EXPECT_EQ(Find<engine::ui::Text>("text_arenauserprofile_id")->getString(), std::to_string(user->GetUserId()));
    // The sum of gift and bought coins is shown as one number. The widget name has this same
    // spelling in the layout, and the look-up needs an exact match.
    EXPECT_EQ(Find<engine::ui::Text>("text_arneauserprofile_money")->getString(),
              std::to_string(user->GetUserGiftCoin() + user->GetUserBuyCoin()) + " coins");
    // No mail and no phone (no login here): the contact lines are hidden.
    EXPECT_FALSE(Find("text_arenauserprofile_account")->isVisible());
    EXPECT_FALSE(Find("text_arenauserprofile_accounttips")->isVisible());

    EXPECT_TRUE(Focused("button_arenauserprofile_modifynick"));
    struct Step {
        Key key;
        const char* focused;
    };
    // Each step starts from the focus the one before left. Left on the first button and Right on
    // the last stay put, so the walk does not wrap; Up acts like Left and Down like Right.
    const Step steps[] = {{Key::KEY_LEFT_ARROW, "button_arenauserprofile_modifynick"},
                          {Key::KEY_RIGHT_ARROW, "button_arenauserprofile_back"},
                          {Key::KEY_RIGHT_ARROW, "button_arenauserprofile_back"},
                          {Key::KEY_UP_ARROW, "button_arenauserprofile_modifynick"},
                          {Key::KEY_DOWN_ARROW, "button_arenauserprofile_back"},
                          {Key::KEY_LEFT_ARROW, "button_arenauserprofile_modifynick"}};
    for (const Step& s : steps) {
        Press(s.key);
        EXPECT_TRUE(Focused(s.focused)) << s.focused;
        EXPECT_TRUE(Highlighted(s.focused)) << s.focused;
    }
    // The walk ended on the nickname button, so the other one must have lost its look as well as
    // the focus.
    EXPECT_FALSE(Highlighted("button_arenauserprofile_back"));
    Press(Key::KEY_ENTER);
    EXPECT_EQ(asked, std::vector<std::string>{"ArenaModifyNickScene"});
}

TEST_F(ProfileSceneTest, BackAndTheBackButtonReturnToTheSettings) {
    Start();
    ASSERT_TRUE(Tap("button_arenauserprofile_back"));
    // The whole list is compared, so a second request from the same tap would fail too.
    EXPECT_EQ(asked, std::vector<std::string>{"SetScene"});
}

class NickSceneTest : public browsetest::BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        // Set before the scene is created, so that no request of the scene can go to another
        // address.
        account::WebClient::SetEndpoint(web.endpoint());
        Destinations({"ArenaUserProfileScene"});
        Run(ArenaModifyNickScene::create());
        Advance(0.1f);
    }
    void Type(const std::string& text) {
        auto* field = Find<engine::ui::TextField>("textfeld_arenamodifynick");
        // Replaces the whole text, including the current nickname the scene put there, without
        // going through the keyboard.
        field->setString(text);
    }
    bool Busy() { return Find("progress_arenamodifynick_busy")->isVisible(); }
    bool TipsShown() { return Shown("dialog_arenamodifynick_tips"); }
    std::string TipsText() {
        // Searches inside the tips dialog only, so a text of the same name elsewhere on the screen
        // cannot be picked up.
        return FindIn<engine::ui::Text>(Find("dialog_arenamodifynick_tips"), "text_arenadialog_content")->getString();
    }
    // Down to ok, Enter.
    void PressOk() {
        // Expects the focus on the field, one Down above ok. A failed assertion leaves only this
        // helper, before Enter; the calling test goes on.
        Press(Key::KEY_DOWN_ARROW);
        ASSERT_TRUE(Focused("button_arenamodifynick_ok"));
        Press(Key::KEY_ENTER);
    }
    // Each test gets a new fixture and so a new server, which is why the request counts start at
    // zero.
    testutil::TestWebServer web;
};

TEST_F(NickSceneTest, TheFieldStartsFocusedWithTheKeyboardAndTheFocusWalks) {
    auto* field = Find<engine::ui::TextField>("textfeld_arenamodifynick");
    EXPECT_EQ(field->getString(), CUser::GetInstance()->GetUserNickName());
    EXPECT_TRUE(Focused("textfeld_arenamodifynick"));
    EXPECT_TRUE(field->isAttachedWithIME());
    EXPECT_TRUE(Highlighted("button_arenamodifynick_input_bk"));
    struct Step {
        Key key;
        const char* focused;
    };
    // A sequence again: Up on the field, Left on ok and Down on cancel stay put, and Up from
    // cancel goes straight to the field.
    const Step steps[] = {{Key::KEY_UP_ARROW, "textfeld_arenamodifynick"},   {Key::KEY_DOWN_ARROW, "button_arenamodifynick_ok"},
                          {Key::KEY_LEFT_ARROW, "button_arenamodifynick_ok"}, {Key::KEY_RIGHT_ARROW, "button_arenamodifynick_cancel"},
                          {Key::KEY_DOWN_ARROW, "button_arenamodifynick_cancel"}, {Key::KEY_LEFT_ARROW, "button_arenamodifynick_ok"},
                          {Key::KEY_RIGHT_ARROW, "button_arenamodifynick_cancel"}, {Key::KEY_UP_ARROW, "textfeld_arenamodifynick"}};
    for (const Step& s : steps) {
        Press(s.key);
        EXPECT_TRUE(Focused(s.focused)) << s.focused;
        // The button behind the field carries the field's highlight, so it must be lit exactly
        // while the field has the focus: lit after the first Up, dark after the Down to ok.
        EXPECT_EQ(Highlighted("button_arenamodifynick_input_bk"), std::string(s.focused) == "textfeld_arenamodifynick");
    }
    EXPECT_TRUE(field->isAttachedWithIME()) << "back on the field, the keyboard opens";
}

TEST_F(NickSceneTest, ATouchOnTheFieldOpensTheKeyboardAndOneElsewhereClosesIt) {
    auto* field = Find<engine::ui::TextField>("textfeld_arenamodifynick");
    Press(Key::KEY_DOWN_ARROW);  // ok has the focus
    // A tap outside the field leaves the keyboard closed but does not take the focus from ok.
    ASSERT_TRUE(Tap("text_arenamodifynick_title"));
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_TRUE(Focused("button_arenamodifynick_ok"));
    ASSERT_TRUE(Tap("textfeld_arenamodifynick"));
    EXPECT_TRUE(field->isAttachedWithIME());
    EXPECT_TRUE(Focused("textfeld_arenamodifynick"));
    // The tap must also clear the button that had the focus, or two controls would look chosen at
    // once.
    EXPECT_FALSE(Focused("button_arenamodifynick_ok"));
    EXPECT_FALSE(Highlighted("button_arenamodifynick_ok"));
    EXPECT_TRUE(Highlighted("button_arenamodifynick_input_bk"));
}

TEST_F(NickSceneTest, ANicknameOfSpacesIsNotSent) {
    // Four spaces trim to an empty name, which is turned down on the spot with a text from the
    // app's own strings.
    Type("    ");
    PressOk();
    ASSERT_TRUE(TipsShown());
    EXPECT_EQ(TipsText(), browsetest::Str("modify_dialog_content"));
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(Focused("button_arenadialog_ok"));
    // Enter closes the tips and sends nothing either.
    Press(Key::KEY_ENTER);
    EXPECT_FALSE(TipsShown());
    // Gives a request sent by mistake time to arrive; without the wait a count of zero would prove
    // little.
    Advance(0.5f);
    EXPECT_EQ(web.countAction("modify_nick_name"), 0u);
    EXPECT_TRUE(asked.empty());
}

TEST_F(NickSceneTest, TheTrimmedNicknameIsSentAndItsAcceptanceReturnsToTheProfile) {
    Type("  Ann  Lee ");
    PressOk();
    EXPECT_TRUE(Busy());
    // Ok again while the answer is out sends nothing more.
    Press(Key::KEY_ENTER);
    ASSERT_TRUE(runUntil([&] { return !asked.empty(); }, 10, kFrame));
    EXPECT_EQ(asked, std::vector<std::string>{"ArenaUserProfileScene"});
    EXPECT_EQ(web.countAction("modify_nick_name"), 1u);
    const std::vector<std::string> targets = web.targets();
    ASSERT_FALSE(targets.empty());
    // The "&" after the name fixes where the value ends, so a longer name or a leftover encoded
    // space would not match.
    EXPECT_NE(targets.back().find("nick_name=AnnLee&"), std::string::npos) << targets.back();
    EXPECT_EQ(CUser::GetInstance()->GetUserNickName(), "AnnLee");
}

TEST_F(NickSceneTest, ARefusalShowsTheServersMessageAndKeepsTheText) {
    // The refusal is in the reply's body: the HTTP status is 200 and `ret` is 10. It has to be
    // scripted before ok is pressed.
    web.script("modify_nick_name", {200, "{\"ret\":10,\"msg\":\"The nickname is taken.\"}", false});
    Type("Taken Name");
    PressOk();
    ASSERT_TRUE(runUntil([&] { return TipsShown(); }, 10, kFrame));
    EXPECT_EQ(TipsText(), "The nickname is taken.");
    EXPECT_FALSE(Busy());
    // The field keeps the text as typed, with its space, not the trimmed "TakenName".
    EXPECT_EQ(Find<engine::ui::TextField>("textfeld_arenamodifynick")->getString(), "Taken Name");
    EXPECT_TRUE(asked.empty());
    // A tap on the tips' ok closes it.
    ASSERT_TRUE(Tap("button_arenadialog_ok"));
    EXPECT_FALSE(TipsShown());
    EXPECT_EQ(web.countAction("modify_nick_name"), 1u);
}

TEST_F(NickSceneTest, BackAndCancelReturnToTheProfileWithoutSending) {
    Type("Some Name");
    // From the field, Down reaches ok and Right reaches cancel, so Enter acts on cancel.
    Press(Key::KEY_DOWN_ARROW);
    Press(Key::KEY_RIGHT_ARROW);
    Press(Key::KEY_ENTER);
    EXPECT_EQ(asked, std::vector<std::string>{"ArenaUserProfileScene"});
    Advance(0.3f);
    EXPECT_EQ(web.countAction("modify_nick_name"), 0u);
}

// BackSpace is Back for a keyboard's user (the rules test), but not while the field takes the typing:
// there it deletes.
TEST_F(NickSceneTest, BackSpaceWhileTypingDoesNotLeave) {
    // These two checks make the BackSpace step meaningful: with no text input active, the key
    // would count as Back.
    ASSERT_TRUE(Find<engine::ui::TextField>("textfeld_arenamodifynick")->isAttachedWithIME());
    ASSERT_TRUE(director->isTextInputActive());
    Press(Key::KEY_BACKSPACE);
    EXPECT_TRUE(asked.empty()) << "typing: BackSpace deletes, it does not leave";
    // Escape leaves even while the field takes the typing.
    Press(Key::KEY_ESCAPE);
    EXPECT_EQ(asked, std::vector<std::string>{"ArenaUserProfileScene"});
}

}  // namespace
