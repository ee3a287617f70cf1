// Text fields and the soft keyboard: attaching through a touch or by code, typed text arriving
// through the director's text-input hook, maximum length, backspace, one attached field at a time.
#include <string>
#include <vector>

#include "2d/Scene.h"
#include "UiFixture.h"
#include "base/Director.h"
#include "ui/UI.h"

using namespace engine;
using namespace engine::ui;

namespace {

// A field is attached by a tap or by attachWithIME(), text is fed in through the director as a
// soft keyboard would send it, and the field's string is read back. The director's calls name no
// field: what they reach depends on which one is attached, and at most one is. Each test therefore
// attaches its field before it types. The listener, the length limit and the password mask are
// checked along that same path.
class TextFieldTest : public uitest::UiFixture {
protected:
    TextField* addField(const Vec2& at) {
        TextField* field = TextField::create("placeholder", "DejaVuSans", 20);
        // Turned off before the size is set, since a widget that adapts to its content does not
        // take a size from outside.
        field->ignoreContentAdaptWithSize(false);
        field->setContentSize(Size(200, 30));
        // With the anchor in the corner a field at (100, 100) covers 100 to 300 by 100 to 130, so
        // the taps at (150, 110) land inside it.
        field->setAnchorPoint(Vec2(0, 0));
        field->setPosition(at);
        m_scene->addChild(field);
        return field;
    }
    Director* director() const { return Director::getInstance(); }
};

TEST_F(TextFieldTest, TouchAttachesAndTypedTextArrives) {
    TextField* field = addField(Vec2(100, 100));
    std::vector<TextField::EventType> events;
    field->addEventListener([&](Ref*, TextField::EventType type) { events.push_back(type); });
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_EQ(field->getShownText(), "");
    tap(Vec2(150, 110));
    EXPECT_TRUE(field->isAttachedWithIME());
    EXPECT_TRUE(director()->isTextInputActive()) << "the keyboard is open";
    // Two characters in one call count as one INSERT_TEXT event in the list at the end.
    director()->dispatchTextInput("Ad");
    director()->dispatchTextInput("a");
    EXPECT_EQ(field->getString(), "Ada");
    director()->dispatchTextDeleteBackward();
    EXPECT_EQ(field->getString(), "Ad");
    director()->dispatchTextInput("\n");
    EXPECT_FALSE(field->isAttachedWithIME()) << "a newline is the keyboard's done key";
    EXPECT_FALSE(director()->isTextInputActive());
    director()->dispatchTextInput("zzz");
    EXPECT_EQ(field->getString(), "Ad") << "detached fields hear nothing";
    using E = TextField::EventType;
    // The newline adds a detach but no insert, and the text sent after it adds nothing.
    EXPECT_EQ(events, (std::vector<E>{E::ATTACH_WITH_IME, E::INSERT_TEXT, E::INSERT_TEXT, E::DELETE_BACKWARD,
                                      E::DETACH_WITH_IME}));
}

TEST_F(TextFieldTest, OneFieldAtATime) {
    TextField* a = addField(Vec2(100, 100));
    TextField* b = addField(Vec2(100, 300));
    a->attachWithIME();
    // Attaching the second field has to detach the first without an explicit call.
    b->attachWithIME();
    EXPECT_FALSE(a->isAttachedWithIME());
    EXPECT_TRUE(b->isAttachedWithIME());
    EXPECT_EQ(TextField::getAttachedField(), b);
    director()->dispatchTextInput("x");
    EXPECT_EQ(a->getString(), "");
    EXPECT_EQ(b->getString(), "x");
    b->removeFromParent();
    frame();  // b is destroyed while attached
    EXPECT_EQ(TextField::getAttachedField(), nullptr);
    director()->dispatchTextInput("y");  // must not reach the dead field
    EXPECT_EQ(a->getString(), "");
}

TEST_F(TextFieldTest, MaximumLengthCountsCharacters) {
    TextField* field = addField(Vec2(100, 100));
    field->setMaxLengthEnabled(true);
    field->setMaxLength(4);
    struct Case {
        std::string typed, expected;
    } cases[] = {
        {"abc", "abc"},
        {"defg", "abcd"},
        {"", "abcd"},
    };
    field->attachWithIME();
    // The cases build on each other in one field: after "abc" there is room for one more
    // character, so of "defg" only the "d" is taken.
    for (const Case& c : cases) {
        director()->dispatchTextInput(c.typed);
        EXPECT_EQ(field->getString(), c.expected);
    }
    // Multi-byte characters count once and are never cut in half.
    field->setString("");
    // The limit of 4 is reached after 6 bytes: each é takes two bytes, t and s one each. The
    // three-byte euro sign would be the fifth character and is dropped whole.
    director()->dispatchTextInput("\xC3\xA9t\xC3\xA9s\xE2\x82\xAC");  // "étés€"
    EXPECT_EQ(field->getString(), "\xC3\xA9t\xC3\xA9s");
    director()->dispatchTextDeleteBackward();
    EXPECT_EQ(field->getString(), "\xC3\xA9t\xC3\xA9");
    // Three characters in five bytes, so a length counted in bytes would fail here.
    EXPECT_EQ(field->getStringLength(), 3u);
    // Without a limit the hard cap still holds.
    field->setMaxLengthEnabled(false);
    // The cap holds for text set by code as well as for typed text.
    field->setString(std::string(10000, 'x'));
    EXPECT_EQ(field->getString().size(), TextField::kMaxBytes);
}

TEST_F(TextFieldTest, TouchAttachCanBeSwitchedOff) {
    TextField* field = addField(Vec2(100, 100));
    field->setAttachWithIMEOnTouch(false);
    tap(Vec2(150, 110));
    EXPECT_FALSE(field->isAttachedWithIME());
    // The same tap that was ignored above must attach now, which shows that the switch, and not a
    // missed field, kept it from attaching.
    field->setAttachWithIMEOnTouch(true);
    field->setPasswordEnabled(true);
    tap(Vec2(150, 110));
    EXPECT_TRUE(field->isAttachedWithIME());
    director()->dispatchTextInput("pw");
    EXPECT_EQ(field->getString(), "pw");
    // The mask is applied to the drawn text alone, one star per character, while getString() keeps
    // the real text.
    EXPECT_EQ(field->getVirtualRenderer()->getString(), "**");
}

}  // namespace
