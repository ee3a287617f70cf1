#include "ArenaBattleClose.h"

#include "2d/Transition.h"
#include "Navigation.h"
#include "base/Controller.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "layout/CSLoader.h"
#include "render/Sprite.h"
#include "ui/Helper.h"
#include "ui/Widget.h"

using engine::Director;
using engine::Vec2;

namespace {
constexpr float kSlideSeconds = 0.5f;
}

ArenaBattleClose* ArenaBattleClose::create() {
    auto* scene = new ArenaBattleClose();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool ArenaBattleClose::Show() {
    ArenaBattleClose* scene = create();
    if (!scene) return false;
    Director::getInstance()->replaceScene(engine::TransitionSlideInT::create(kSlideSeconds, scene));
    return true;
}

ArenaBattleClose::~ArenaBattleClose() { RemoveListeners(); }

void ArenaBattleClose::onEnter() {
    Scene::onEnter();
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
            notice->setPosition(visible.width / 2 - size.width / 2, visible.height / 2 - size.height / 2);
        }
        if (background) addChild(background);
        if (notice) addChild(notice);
    }
    if (m_pControllerListener || m_pKeyboardListener) return;
    engine::EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    m_pControllerListener = engine::EventListenerController::create();
    m_pControllerListener->retain();
    m_pControllerListener->onKeyUp = [this](engine::Controller* c, int key, engine::Event* e) { ControllerKeyUp(c, key, e); };
    dispatcher->addEventListenerWithFixedPriority(m_pControllerListener, 1);
    m_pKeyboardListener = engine::EventListenerKeyboard::create();
    m_pKeyboardListener->retain();
    m_pKeyboardListener->onKeyReleased = [this](engine::EventKeyboard::KeyCode k, engine::Event* e) { KeyboardKeyUp(k, e); };
    dispatcher->addEventListenerWithFixedPriority(m_pKeyboardListener, 1);
}

void ArenaBattleClose::onExit() {
    RemoveListeners();
    Scene::onExit();
}

void ArenaBattleClose::RemoveListeners() {
    engine::EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    auto drop = [dispatcher](auto*& listener) {
        if (!listener) return;
        dispatcher->removeEventListener(listener);
        listener->release();
        listener = nullptr;
    };
    drop(m_pControllerListener);
    drop(m_pKeyboardListener);
}

void ArenaBattleClose::ReplaceRegionScene() {
    if (m_bLeaving) return;
    engine::Scene* list = browse::CreateScreen(kArenaListScreen);
    if (!list) return;
    m_bLeaving = true;
    if (engine::Node* notice = getChildByName(kNoticeName)) {
        notice->stopAllActions();
        notice->setVisible(false);
    }
    Director::getInstance()->replaceScene(engine::TransitionSlideInT::create(kSlideSeconds, list));
}

void ArenaBattleClose::ControllerKeyUp(engine::Controller*, int keyCode, engine::Event*) {
    if (keyCode == engine::Controller::BUTTON_A || keyCode == engine::Controller::BUTTON_B) ReplaceRegionScene();
}

void ArenaBattleClose::KeyboardKeyUp(engine::EventKeyboard::KeyCode keyCode, engine::Event*) {
    if (keyCode == engine::EventKeyboard::KeyCode::KEY_ENTER) ReplaceRegionScene();
}
