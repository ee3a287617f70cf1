/*
 * Lets the user edit the nickname and submit it, by keys, pad or touch. init builds the widgets,
 * the focus table and the tips dialog; input and event listeners are attached only once the
 * transition has finished, and onExit takes them away. Button clicks and the enter action meet in
 * FocusEnter, which closes an open dialog, leaves the screen or sends the request. m_bBusy then
 * blocks a second request until an answer event clears it and either leaves the screen or opens
 * the tips dialog.
 */
#include "ArenaModifyNickScene.h"

#include <vector>

#include "ArenaDialog.h"
#include "ArenaEvents.h"
#include "ScreenRegistry.h"
#include "Tips.h"
#include "Track.h"
#include "User.h"
#include "XMLParser.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Touch.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/TextField.h"

using kit::FocusAction;

namespace {

constexpr const char* kProfileScreen = "ArenaUserProfileScene";
constexpr const char* kTips = "dialog_arenamodifynick_tips";
constexpr const char* kField = "textfeld_arenamodifynick";
constexpr const char* kOk = "button_arenamodifynick_ok";
constexpr const char* kCancel = "button_arenamodifynick_cancel";

}  // namespace

// Text made of spaces only comes out empty, which FocusEnter treats as no nickname. Comparing
// single bytes does not damage UTF-8 text, since 0x20 never occurs inside a multi-byte character.
std::string ArenaModifyNickScene::trim(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

ArenaModifyNickScene* ArenaModifyNickScene::create() {
    auto* scene = new ArenaModifyNickScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool ArenaModifyNickScene::init() {
    if (!Scene::init()) return false;
    engine::Node* layout = engine::CSLoader::createNode("arenamodifynickscene.csb");
    if (!layout) return false;
    m_pFieldFrame = dynamic_cast<engine::ui::Button*>(engine::ui::Helper::seekWidgetByName(layout, "button_arenamodifynick_input_bk"));
    if (!m_pFieldFrame) return false;
    addChild(layout);

    auto toField = [this] { FocusField(); };
    // The moves up call toField instead of naming the field as their target, because arriving
    // there must also open the keyboard.
    const std::vector<kit::FocusEdge> edges = {
        {kField, FocusAction::Down, kOk},
        {kOk, FocusAction::Up, "", toField},
        {kCancel, FocusAction::Up, "", toField},
        {kCancel, FocusAction::Left, kOk},
        {kOk, FocusAction::Right, kCancel},
    };
    if (!m_table.Build(layout, edges)) return false;
    m_pField = dynamic_cast<engine::ui::TextField*>(m_table.Get(kField));
    if (!m_pField) return false;
    // The field shows its focus through its frame.
    m_table.SetHighlight(kField, false);
    m_table.SetOnFocus([this](engine::ui::Widget* w) { m_pFieldFrame->setHighlighted(w == m_pField); });
    m_focus.SetScreenTable(&m_table);

    m_pField->setString(CUser::GetInstance()->GetUserNickName());
    // Lit by hand, since the field receives the focus only when the transition has finished.
    m_pFieldFrame->setHighlighted(true);

    m_pBusy = CProgressDialog::create();
    if (!m_pBusy) return false;
    m_pBusy->setName("progress_arenamodifynick_busy");
    m_pBusy->setPosition(engine::Vec2(kBusyX, kBusyY));
    addChild(m_pBusy, 20);
    m_pBusy->dismiss();

    std::string error;
    if (!m_views.Build(this, &m_focus,
                       {{kTips, [] { return static_cast<engine::Node*>(ArenaDialog::create()); }, "",
                         {"button_arenadialog_ok"}, {}}},
                       &error))
        return false;
    m_pTipsDialog = m_views.View<ArenaDialog>(kTips);
    if (!m_pTipsDialog) return false;
    m_pTipsDialog->setTitleText(shell::LocalizedString("modify_dialog_title"));
    m_pTipsDialog->setContentText(shell::LocalizedString("modify_dialog_content"));
    m_views.RouteClicks([this] { FocusEnter(); });

    for (const char* name : {kOk, kCancel}) {
        m_table.Get(name)->addClickEventListener([this, name](engine::Ref*) {
            // Without this test a click on a button behind the dialog would reach FocusEnter and
            // close the dialog.
            if (m_views.AnyShown()) return;
            // The focus moves to the clicked button first because FocusEnter acts on whatever is
            // focused, not on what was clicked.
            RemoveAllFocus();
            m_table.FocusOn(name);
            FocusEnter();
        });
    }
    return true;
}

void ArenaModifyNickScene::onEnterTransitionDidFinish() {
    Scene::onEnterTransitionDidFinish();
    GoogleAnalytics::SendScreenView("modifynick");
    FocusField();
    m_input.Attach(this);
    m_events.Listen(events::kSetNicknameOk, [this](const char*) {
        m_bBusy = false;
        m_pBusy->dismiss();
        keyBackClicked();
    });
    m_events.Listen(events::kSetNicknameFail, [this](const char* message) {
        m_bBusy = false;
        m_pBusy->dismiss();
        OpenTips(message ? message : "");
    });
    // Touches on the field open the keyboard; touches elsewhere close it. Never claimed.
    m_pTouch = engine::EventListenerTouchOneByOne::create();
    m_pTouch->retain();
    m_pTouch->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        if (m_views.AnyShown()) return false;
        // The field's bounding box is in its parent's coordinates, so the touch is converted to
        // those and not to the field's own.
        const engine::Vec2 p = m_pField->getParent()->convertToNodeSpace(touch->getLocation());
        if (m_pField->getBoundingBox().containsPoint(p)) {
            RemoveAllFocus();
            FocusField();
        } else {
            m_pField->detachWithIME();
        }
        return false;
    };
    // Ahead of the widgets: the field itself takes the touch that begins on it.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(m_pTouch, -1);
}

void ArenaModifyNickScene::onExit() {
    m_events.RemoveAll();
    m_input.Detach();
    // The pointer is null when the screen exits before its transition finished. A fixed-priority
    // listener is not tied to a node, so it must be removed by hand, or its callback could run
    // with a scene that is gone.
    if (m_pTouch) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_pTouch);
        m_pTouch->release();
        m_pTouch = nullptr;
    }
    m_pField->detachWithIME();
    Scene::onExit();
}

void ArenaModifyNickScene::RemoveAllFocus() {
    m_table.ClearAll();
    // The table's own highlight is switched off for the field, so the frame is dimmed here.
    m_pFieldFrame->setHighlighted(false);
}

void ArenaModifyNickScene::FocusField() {
    m_table.FocusOn(kField);
    m_pField->attachWithIME();
}

void ArenaModifyNickScene::OpenTips(const std::string& content) {
    m_pTipsDialog->setContentText(content);
    m_views.Show(kTips);
}

void ArenaModifyNickScene::FocusMoveUp() { m_focus.Move(FocusAction::Up); }
void ArenaModifyNickScene::FocusMoveDown() { m_focus.Move(FocusAction::Down); }
void ArenaModifyNickScene::FocusMoveLeft() { m_focus.Move(FocusAction::Left); }
void ArenaModifyNickScene::FocusMoveRight() { m_focus.Move(FocusAction::Right); }

void ArenaModifyNickScene::FocusEnter() {
    if (m_views.AnyShown()) {
        m_views.Hide();
        return;
    }
    engine::ui::Widget* focused = m_table.Focused();
    // Cancel is handled before the busy test, so the user can leave while a request is out.
    if (focused == m_table.Get(kCancel)) {
        keyBackClicked();
        return;
    }
    if (focused != m_table.Get(kOk)) return;
    // One request at a time: its answer ends the wait.
    if (m_bBusy) return;
    // m_text keeps the text as typed; only the copy without spaces is checked and sent, so "a b"
    // goes out as "ab".
    m_text = m_pField->getString();
    const std::string nickname = trim(m_text);
    if (nickname.empty()) {
        m_pTipsDialog->setTitleText(shell::LocalizedString("modify_dialog_title"));
        OpenTips(shell::LocalizedString("modify_dialog_content"));
        return;
    }
    // The flag and the indicator are set before the call, so an answer arriving during it would
    // clear them and not be overwritten afterwards.
    m_bBusy = true;
    m_pBusy->show();
    if (!CUser::GetInstance()->SetUserNickName(nickname.c_str())) {
        // Not sent (logged out): no answer will come.
        m_bBusy = false;
        m_pBusy->dismiss();
    }
}

// Cancel and a successful answer both leave this way. It does not look at m_bBusy: onExit drops
// the event listeners, so a late answer no longer reaches this screen.
void ArenaModifyNickScene::keyBackClicked() {
    kit::GoToScreen(kProfileScreen, kit::Slide::FromLeft);
}
