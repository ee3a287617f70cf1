/*
 * Puts up a background and a centred notice on entry, then waits for the viewer to acknowledge it.
 * A tap on OK, a key release and a pad release all end in ReplaceRegionScene, which asks for the
 * arena list and hides the notice once that is accepted. Input is attached in onEnter and detached
 * in onExit, so the handlers, which capture this, act only while the screen is on stage.
 */
#include "ArenaBattleClose.h"

#include <utility>

#include "ScreenRegistry.h"
#include "base/Controller.h"
#include "base/Director.h"
#include "layout/CSLoader.h"
#include "render/Sprite.h"
#include "ui/Helper.h"
#include "ui/Widget.h"

using engine::Director;
using engine::Vec2;

ArenaBattleClose* ArenaBattleClose::create() {
    auto* scene = new ArenaBattleClose();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

void ArenaBattleClose::onEnter() {
    Scene::onEnter();
    // The notice's name marks the screen as built: a later onEnter finds the child and skips the
    // construction.
    if (!getChildByName(kNoticeName)) {
        engine::Sprite* background = engine::Sprite::create(kBackground);
        if (background) background->setAnchorPoint(Vec2(0, 0));
        engine::Node* notice = engine::CSLoader::createNode(kNoticeLayout);
        if (notice) {
            notice->setName(kNoticeName);
            if (engine::ui::Widget* ok = engine::ui::Helper::seekWidgetByName(notice, kOkButton)) {
                ok->setHighlighted(true);
                ok->addTouchEventListener([this](engine::Ref*, engine::ui::Widget::TouchEventType type) {
                    if (type == engine::ui::Widget::TouchEventType::ENDED) ReplaceRegionScene();
                });
            }
            const engine::Size visible = Director::getInstance()->getVisibleSize();
            const engine::Size size = notice->getContentSize();
            // Offsetting by half the size centres a node anchored at its lower left corner: a
            // 600x400 notice in a 1280x720 view lands at (340, 160).
            notice->setPosition(visible.width / 2 - size.width / 2, visible.height / 2 - size.height / 2);
        }
        if (background) addChild(background);
        if (notice) addChild(notice);
    }
    if (m_input.Attached()) return;
    kit::InputHandlers handlers;
    handlers.keyUp = [this](engine::EventKeyboard::KeyCode k, engine::Event* e) { KeyboardKeyUp(k, e); };
    handlers.padUp = [this](engine::Controller* c, int key, engine::Event* e) { ControllerKeyUp(c, key, e); };
    m_input.Attach(this, std::move(handlers));
}

void ArenaBattleClose::onExit() {
    m_input.Detach();
    Scene::onExit();
}

void ArenaBattleClose::ReplaceRegionScene() {
    if (m_bLeaving) return;
    // The switch happens next frame, so hiding after it is asked for looks the same, and a list
    // that cannot be made leaves the notice up.
    if (!kit::GoToScreen(kArenaListScreen, kit::Slide::FromTop, this)) return;
    // Set only after the switch was accepted, so a refused one can be tried again with the next
    // press.
    m_bLeaving = true;
    if (engine::Node* notice = getChildByName(kNoticeName)) {
        notice->stopAllActions();
        notice->setVisible(false);
    }
}

void ArenaBattleClose::ControllerKeyUp(engine::Controller*, int keyCode, engine::Event*) {
    if (keyCode == engine::Controller::BUTTON_A || keyCode == engine::Controller::BUTTON_B) ReplaceRegionScene();
}

void ArenaBattleClose::KeyboardKeyUp(engine::EventKeyboard::KeyCode keyCode, engine::Event*) {
    if (keyCode == engine::EventKeyboard::KeyCode::KEY_ENTER) ReplaceRegionScene();
}
