/*
 * Fills the profile layout once, in init, from the CUser singleton, and links its two buttons in a
 * focus table. The layout's own texts serve as formats for the coins and the contact line, so each
 * is read before it is overwritten. Keys move the focus through m_table, taps set it directly, and
 * both end in FocusEnter, which picks the next screen from the focused button.
 */
#include "ArenaUserProfileScene.h"

#include <vector>

#include "CheckedFormat.h"
#include "ScreenRegistry.h"
#include "User.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Text.h"

using kit::FocusAction;

namespace {

constexpr const char* kSettingsScreen = "SetScene";
constexpr const char* kNickScreen = "ArenaModifyNickScene";
constexpr const char* kBack = "button_arenauserprofile_back";
constexpr const char* kModifyNick = "button_arenauserprofile_modifynick";

engine::ui::Text* FindText(engine::Node* root, const char* name) {
    return dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(root, name));
}

// Strips spaces only, not tabs or line breaks. For "  ab " first is 2 and the last non-space is 3,
// so the length is 3 - 2 + 1 = 2. A string of nothing but spaces has to return early, since substr
// throws when it starts at npos.
std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string ArenaUserProfileScene::ContactLine(const std::string& format, const std::string& mail, const std::string& phone) {
    if (mail.empty() && phone.empty()) return std::string();
    // With a format of "%s %s %s", mail "m" and phone "p" give "m | p"; phone alone gives "  p",
    // which is trimmed to "p".
    const std::string separator = !mail.empty() && !phone.empty() ? "|" : "";
    // The layout's format spaces the three values; a missing one leaves no stray spaces at the ends.
    return Trimmed(CheckedFormat(format, {mail, separator, phone}));
}

ArenaUserProfileScene* ArenaUserProfileScene::create() {
    auto* scene = new ArenaUserProfileScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool ArenaUserProfileScene::init() {
    if (!Scene::init()) return false;
    engine::Node* layout = engine::CSLoader::createNode("arenauserprofilescene.csb");
    if (!layout) return false;
    engine::ui::Text* nick = FindText(layout, "text_arenauserprofile_nick");
    engine::ui::Text* id = FindText(layout, "text_arenauserprofile_id");
    engine::ui::Text* money = FindText(layout, "text_arneauserprofile_money");
    engine::ui::Text* account = FindText(layout, "text_arenauserprofile_account");
    engine::ui::Text* accountTips = FindText(layout, "text_arenauserprofile_accounttips");
    if (!nick || !id || !money || !account || !accountTips) return false;
    addChild(layout);

    const std::vector<kit::FocusEdge> edges = {
        {kBack, FocusAction::Left, kModifyNick},
        {kBack, FocusAction::Up, kModifyNick},
        {kModifyNick, FocusAction::Right, kBack},
        {kModifyNick, FocusAction::Down, kBack},
    };
    if (!m_table.Build(layout, edges)) return false;
    m_table.FocusOn(kModifyNick);

    CUser* user = CUser::GetInstance();
    nick->setString(user->GetUserNickName());
    id->setString(CheckedFormat("%d", {user->GetUserId()}));
    // Gift and bought coins appear as one sum, so 30 and 20 show as 50. The label's text is the
    // format and is replaced here, so a second pass would find no placeholder.
    money->setString(CheckedFormat(money->getString(), {user->GetUserGiftCoin() + user->GetUserBuyCoin()}));
    const std::string contact = ContactLine(account->getString(), user->GetUserMail(), user->GetUserPhone());
    // Without a contact both lines are hidden, and the raw format stays in the label unseen.
    account->setVisible(!contact.empty());
    accountTips->setVisible(!contact.empty());
    if (!contact.empty()) account->setString(contact);

    for (const char* name : {kBack, kModifyNick}) {
        // Capturing name copies just the pointer, which stays valid because it points to a string
        // literal.
        m_table.Get(name)->addClickEventListener([this, name](engine::Ref*) {
            RemoveAllFocus();
            m_table.FocusOn(name);
            FocusEnter();
        });
    }
    return true;
}

void ArenaUserProfileScene::onEnter() {
    Scene::onEnter();
    m_input.Attach(this);
}

void ArenaUserProfileScene::onExit() {
    m_input.Detach();
    Scene::onExit();
}

void ArenaUserProfileScene::RemoveAllFocus() { m_table.ClearAll(); }

void ArenaUserProfileScene::FocusMoveUp() { m_table.Move(FocusAction::Up); }
void ArenaUserProfileScene::FocusMoveDown() { m_table.Move(FocusAction::Down); }
void ArenaUserProfileScene::FocusMoveLeft() { m_table.Move(FocusAction::Left); }
void ArenaUserProfileScene::FocusMoveRight() { m_table.Move(FocusAction::Right); }

// With the focus on neither button, Enter does nothing.
void ArenaUserProfileScene::FocusEnter() {
    engine::ui::Widget* focused = m_table.Focused();
    if (focused == m_table.Get(kBack)) kit::GoToScreen(kSettingsScreen, kit::Slide::FromBottom);
    else if (focused == m_table.Get(kModifyNick)) kit::GoToScreen(kNickScreen, kit::Slide::FromRight);
}

void ArenaUserProfileScene::keyBackClicked() { kit::GoToScreen(kSettingsScreen, kit::Slide::FromBottom); }
