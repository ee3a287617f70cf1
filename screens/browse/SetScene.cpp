/*
 * Builds the settings screen in init and from then on runs it through one focus table. Each wheel
 * is made from its row in kRows, then named and added to the layout before the table resolves its
 * edges by those names. Key moves follow the edges; clicks first move the focus and then call the
 * same Focus methods, so both kinds of input end in the same code. Turns of the decoder and
 * protocol wheels write the position to CUser, and init reads the stored positions back from it.
 */
#include "SetScene.h"

#include <string>
#include <vector>

#include "CheckedFormat.h"
#include "DeviceFacts.h"
#include "ScreenRegistry.h"
#include "Track.h"
#include "User.h"
#include "WheelView.h"
#include "XMLParser.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

using kit::FocusAction;

namespace {

constexpr const char* kMainScreen = "CArenaMainScene";
constexpr const char* kProfileScreen = "ArenaUserProfileScene";
constexpr const char* kBack = "button_setscene_back";
// Indexed by Wheel, as are kRows and m_pWheels, so the three must keep one order. The names are
// set on the wheels and are what the focus edges refer to.
const char* const kWheelNames[] = {"wheel_setscene_profile", "wheel_setscene_decode", "wheel_setscene_protocol"};

struct WheelRow {
    float x;
    const char* band;  // empty: the layout's
    const char* titleKey;
    std::vector<const char*> itemKeys;
};
// Anchored at (0, 0), 229 apart, left to right.
const WheelRow kRows[] = {
    {305, "", "user_profile", {}},
    {534, "general/img/wheel_top_green_bk.png", "decode_title", {"auto_decode", "android_decode", "self_decode"}},
    {763, "general/img/wheel_top_blue_bk.png", "networking_protocol", {"tcp_protocol", "udp_protocol"}},
};
constexpr float kWheelY = 185;

}  // namespace

SetScene* SetScene::create() {
    auto* scene = new SetScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool SetScene::init() {
    if (!Scene::init()) return false;
    engine::Node* layout = engine::CSLoader::createNode("setscene.csb");
    if (!layout) return false;
    m_pBack = dynamic_cast<engine::ui::Button*>(engine::ui::Helper::seekWidgetByName(layout, kBack));
    auto* version = dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(layout, "text_setscene_versioncode"));
    if (!m_pBack || !version) return false;
    version->setString(g_clientversion);

    CUser* user = CUser::GetInstance();
    for (int w = 0; w < kWheels; ++w) {
        WheelView* wheel = WheelView::create();
        if (!wheel) return false;
        const WheelRow& row = kRows[w];
        wheel->setName(kWheelNames[w]);
        wheel->setAnchorPoint(engine::Vec2(0, 0));
        wheel->setPosition(engine::Vec2(row.x, kWheelY));
        if (*row.band) wheel->m_pTopBk->loadTexture(row.band);
        std::vector<std::string> items;
        // The profile wheel has no item keys; its one item is the user id, so id 42 reads ID:42.
        if (w == kProfile) items.push_back(CheckedFormat("ID:%d", {user->GetUserId()}));
        for (const char* key : row.itemKeys) items.push_back(shell::LocalizedString(key));
        wheel->setData(shell::LocalizedString(row.titleKey), items);
        layout->addChild(wheel);
        m_pWheels[w] = wheel;
    }
    addChild(layout);

    // Makes the action of an edge that stays on its wheel; w and step are copied because the
    // action runs long after init has returned.
    auto turn = [this](Wheel w, int step) { return [this, w, step] { Turn(w, step); }; };
    const std::vector<kit::FocusEdge> edges = {
        {kWheelNames[kDecoder], FocusAction::Left, kWheelNames[kProfile]},
        {kWheelNames[kProtocol], FocusAction::Left, kWheelNames[kDecoder]},
        {kBack, FocusAction::Left, kWheelNames[kProtocol]},
        {kWheelNames[kProfile], FocusAction::Right, kWheelNames[kDecoder]},
        {kWheelNames[kDecoder], FocusAction::Right, kWheelNames[kProtocol]},
        {kWheelNames[kProtocol], FocusAction::Right, kBack},
        {kWheelNames[kDecoder], FocusAction::Up, "", turn(kDecoder, +1)},
        {kWheelNames[kProtocol], FocusAction::Up, "", turn(kProtocol, +1)},
        {kBack, FocusAction::Up, kWheelNames[kProtocol]},
        {kWheelNames[kDecoder], FocusAction::Down, "", turn(kDecoder, -1)},
        {kWheelNames[kProtocol], FocusAction::Down, "", turn(kProtocol, -1)},
        {kWheelNames[kProfile], FocusAction::Down, kBack},
    };
    if (!m_table.Build(layout, edges)) return false;
    // A wheel shows its focus with its glass and item frame; the table keeps only the flags.
    m_table.SetOnFocus([this](engine::ui::Widget*) {
        // All three are repainted from their flags, so the wheel that lost the focus goes dark in
        // the same pass.
        for (WheelView* wheel : m_pWheels) wheel->showFocus(wheel->isFocused());
    });

    m_pBack->addClickEventListener([this](engine::Ref*) {
        RemoveAllFocus();
        m_table.FocusOn(kBack);
        FocusEnter();
    });
    for (int w = 0; w < kWheels; ++w) {
        const Wheel which = Wheel(w);
        // An item click opens the profile screen from the profile wheel; on the other two it only
        // takes the focus.
        m_pWheels[w]->m_pItemBtn->addClickEventListener([this, which](engine::Ref*) {
            FocusWheel(which);
            if (which == kProfile) FocusEnter();
        });
        // The move starts from the focused widget, so the wheel is focused first: the decoder's up
        // arrow then follows its Up edge into Turn(kDecoder, +1).
        m_pWheels[w]->m_pUpBtn->addClickEventListener([this, which](engine::Ref*) {
            FocusWheel(which);
            FocusMoveUp();
        });
        m_pWheels[w]->m_pDownBtn->addClickEventListener([this, which](engine::Ref*) {
            FocusWheel(which);
            FocusMoveDown();
        });
    }

    FocusWheel(kProfile);
    // Scrolled directly and not through Turn, so restoring the stored positions writes nothing
    // back.
    m_pWheels[kDecoder]->scroolToPostion(user->GetDecoderType());
    m_pWheels[kProtocol]->scroolToPostion(user->GetProtocolType());
    return true;
}

void SetScene::onEnter() {
    Scene::onEnter();
    GoogleAnalytics::SendScreenView("settings");
    m_input.Attach(this);
}

void SetScene::onExit() {
    m_input.Detach();
    Scene::onExit();
}

// Clearing the table resets the wheels' flags only; their focus look and the arrow highlights are
// separate and are switched off here.
void SetScene::RemoveAllFocus() {
    m_table.ClearAll();
    for (WheelView* wheel : m_pWheels) {
        wheel->showFocus(false);
        wheel->m_pUpBtn->setHighlighted(false);
        wheel->m_pDownBtn->setHighlighted(false);
    }
}

void SetScene::FocusWheel(Wheel w) {
    RemoveAllFocus();
    m_table.FocusOn(kWheelNames[w]);
}

// At position 1 a step of +1 asks for position 2, and the position that scroolToPostion returns is
// what gets stored. The edges call this only for the decoder and protocol wheels, so the profile
// wheel has nothing to store.
void SetScene::Turn(Wheel w, int step) {
    WheelView* wheel = m_pWheels[w];
    (step > 0 ? wheel->m_pUpBtn : wheel->m_pDownBtn)->setHighlighted(false);
    // Stored even when it bounced and did not change.
    const int position = wheel->scroolToPostion(wheel->getSelectPostion() + step);
    if (w == kDecoder) CUser::GetInstance()->SetDecoderType(position);
    if (w == kProtocol) CUser::GetInstance()->SetProtocolType(position);
}

void SetScene::FocusMoveUp() { m_table.Move(FocusAction::Up); }
void SetScene::FocusMoveDown() { m_table.Move(FocusAction::Down); }
void SetScene::FocusMoveLeft() { m_table.Move(FocusAction::Left); }
void SetScene::FocusMoveRight() { m_table.Move(FocusAction::Right); }

// With the decoder or protocol wheel focused this does nothing, as each turn has already been
// stored.
void SetScene::FocusEnter() {
    engine::ui::Widget* focused = m_table.Focused();
    if (focused == m_pBack) keyBackClicked();
    else if (focused == m_pWheels[kProfile]) kit::GoToScreen(kProfileScreen, kit::Slide::FromTop);
}

void SetScene::keyBackClicked() { kit::GoToScreen(kMainScreen, kit::Slide::FromBottom); }
