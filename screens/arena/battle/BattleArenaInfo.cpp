// The battle screen and the arena: the fighter panels on every update, the exit tip when the
// battle is no longer the viewer's or a fighter is missing, and the arena closing.
#include "ArenaBattleSsfivScene.h"
#include "BattleNames.h"
#include "FighterPanels.h"
#include "ScreenRegistry.h"
#include "Track.h"
#include "2d/ActionInterval.h"
#include "base/Director.h"
#include "render/Sprite.h"
#include "ui/ImageView.h"

using namespace battle;

void CArenaBattleSsfivScene::OnArenaInfoUpdate() {
    if (!m_root || !m_panels) return;
    std::unique_ptr<arena_t> arena = ArenaSnapshot();
    if (!arena) return;
    m_panels->StartTimer();
    m_panels->createPlayerEffect(*arena);

    // A new battle in a running arena: this one is no longer the viewer's to play.
    const int battle = arena->battleid;
    if (lastBattleId >= 0 && battle >= 0 && battle != lastBattleId && arena->status == ARENA_STATUS_OPEN) {
        exitTipShown = true;
        BlinkExitTip(kExitTipSeconds, int(kExitTipSeconds));
        if (isScheduled(kExitTipTimer)) unschedule(kExitTipTimer);
        scheduleOnce(
            [this](float) {
                m_exitTip->stopAllActions();
                m_exitTip->setVisible(false);
                exitTipShown = false;
            },
            kExitTipSeconds, kExitTipTimer);
    }
    if (battle >= 0) lastBattleId = battle;

    if (arena->players[0].accountid < 1 || arena->players[1].accountid < 1) {
        if (!isScheduled(kNoBattleTimer)) scheduleOnce([this](float) { OnNoFighterTimer(); }, kNoFighterSeconds, kNoBattleTimer);
    } else if (!exitTipShown) {
        if (isScheduled(kNoBattleTimer)) unschedule(kNoBattleTimer);
        m_exitTip->stopAllActions();
        m_exitTip->setVisible(false);
    }
    closeArena(*arena);
}

void CArenaBattleSsfivScene::BlinkExitTip(float seconds, int blinks) {
    m_exitTip->stopAllActions();
    m_exitTip->setVisible(true);
    m_exitTip->runAction(engine::Blink::create(seconds, blinks));
}

void CArenaBattleSsfivScene::OnNoFighterTimer() {
    std::unique_ptr<arena_t> arena = ArenaSnapshot();
    if (arena && arena->status == ARENA_STATUS_OPEN) BlinkExitTip(kLongBlinkSeconds, int(kLongBlinkSeconds));
}

void CArenaBattleSsfivScene::closeArena(const arena_t&) {
    std::unique_ptr<arena_t> arena = ArenaSnapshot();
    if (!arena) return;
    if (arena->status == ARENA_STATUS_CLOSING && !closeTip) {
        closeTip = engine::Sprite::create(kCloseTipPicture);
        if (!closeTip) return;
        closeTip->setName("sprite_arenabattlessfiv_closetip");
        closeTip->runAction(engine::RepeatForever::create(engine::Blink::create(1, 1)));
        // Under the exit tip (which stands at the top, between the fighter panels), so that the
        // two never cover each other.
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        const float exitTipBottom = m_exitTip->getPositionY() - m_exitTip->getContentSize().height / 2;
        closeTip->setPosition(engine::Vec2(visible.width / 2, exitTipBottom - kTipGap - closeTip->getContentSize().height / 2));
        addChild(closeTip, 20);
    } else if (arena->status == ARENA_STATUS_CLOSED && !m_closing) {
        // Closed leaves even when the closing notice never came: the arena is gone either way. It
        // also overrides a way back to the live screen taken in the same moment: that screen would
        // have no arena to show.
        GoogleAnalytics::SendEvent("battle", "auto", "leavebattle", 0);
        CUser::GetInstance()->SetUserArenaId(-1);
        UnRegEventListener();  // one closed notice leaves once
        if (kit::GoToScreen("ArenaBattleClose", kit::Slide::FromTop, this, kit::Change::Closed)) m_leaving = m_closing = true;
    }
}
