/*
 * Builds a page of scrolling text with a back button and moves the focus between the two. The
 * scene's init loads the layout and sets up the focus table, whose edges either step the scroller
 * or move the focus. Up, Down and Enter all work from the table's current focus, and key input is
 * attached only between onEnter and onExit.
 */
#include "ArenaRuleScene.h"

#include <vector>

#include "ScreenRegistry.h"
#include "Track.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

using kit::FocusAction;

namespace {
constexpr const char* kMainScreen = "CArenaMainScene";
constexpr const char* kScroll = "scrollView_arenarule";
constexpr const char* kBack = "button_arenarule_back";
}  // namespace

// Until autorelease the scene has no other owner, so a failed init deletes it here and the caller
// gets null.
ArenaRuleScene* ArenaRuleScene::create() {
    auto* scene = new ArenaRuleScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool ArenaRuleScene::init() {
    if (!Scene::init()) return false;
    engine::Node* layout = engine::CSLoader::createNode("arenaruleScene.csb");
    if (!layout) return false;
    m_pFrame = dynamic_cast<engine::ui::Button*>(engine::ui::Helper::seekWidgetByName(layout, "button_arenarule_bk"));
    if (!m_pFrame) return false;
    addChild(layout);

    // Down reads on by steps, then goes to the back button; Up reads back to the top.
    const std::vector<kit::FocusEdge> edges = {
        {kScroll, FocusAction::Down, "",
         [this] {
             // A false StepDown means the text did not move on, so that same press moves the focus
             // to the back button.
             if (!m_scroller.StepDown(kScrollTime)) m_table.FocusOn(kBack);
         }},
        {kScroll, FocusAction::Up, "", [this] { m_scroller.StepUp(kScrollTime); }},
        {kBack, FocusAction::Up, kScroll},
    };
    if (!m_table.Build(layout, edges)) return false;
    m_pScrollView = dynamic_cast<engine::ui::ScrollView*>(m_table.Get(kScroll));
    m_pBack = dynamic_cast<engine::ui::Button*>(m_table.Get(kBack));
    if (!m_pScrollView || !m_pBack) return false;
    auto* text = dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(layout, "text_arenarule_content"));
    if (!m_scroller.Attach(m_pScrollView, text)) return false;
    // Set before the first FocusOn, so the callback is in place when the text takes the initial
    // focus.
    m_table.SetOnFocus([this](engine::ui::Widget* w) { m_pFrame->setHighlighted(w == m_pScrollView); });
    m_table.FocusOn(kScroll);

    // The focus moves first because FocusEnter does nothing unless the back button holds it.
    m_pBack->addClickEventListener([this](engine::Ref*) {
        m_table.FocusOn(kBack);
        FocusEnter();
    });
    return true;
}

void ArenaRuleScene::onEnter() {
    Scene::onEnter();
    GoogleAnalytics::SendScreenView("arenarule");
    m_input.Attach(this);
}

void ArenaRuleScene::onExit() {
    m_input.Detach();
    Scene::onExit();
}

void ArenaRuleScene::FocusMoveUp() { m_table.Move(FocusAction::Up); }
void ArenaRuleScene::FocusMoveDown() { m_table.Move(FocusAction::Down); }

void ArenaRuleScene::FocusEnter() {
    if (m_table.Focused() == m_pBack) keyBackClicked();
}

void ArenaRuleScene::keyBackClicked() { kit::GoToScreen(kMainScreen, kit::Slide::FromBottom); }
