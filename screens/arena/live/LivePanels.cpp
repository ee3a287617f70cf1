// The live screen's panels: the viewer's own panel, the queue column, the champion and the
// on-stage view's fighters, refreshed on every arena update; the arena closing; the tip about the
// picture while it does not flow.
#include "AnyImageView.h"
#include "ArenaLiveSsfivScene.h"
#include "LiveNames.h"
#include "PlaceholderHead.h"
#include "ScreenRegistry.h"
#include "XMLParser.h"
#include "2d/ActionInterval.h"
#include "base/Director.h"
#include "render/Sprite.h"
#include "ui/Text.h"

using engine::Vec2;
using namespace live;

// The own panel, the queue column and the champion, with their first texts.
bool CArenaLiveSsfivScene::BuildPanels() {
    // Own panel.
    CUser* user = CUser::GetInstance();
    m_ownHead = ReplaceHead(m_leftPanel, "image_arenalivessfiv_left_userhead", 65, 95, 620);
    m_ownNickname = Text(m_leftPanel, "text_arenalivessfiv_left_usernickname");
    m_ownWins = Text(m_leftPanel, "text_arenalivessfiv_left_winnum");
    m_ownCoins = Text(m_leftPanel, "text_arenalivessfiv_left_gcoinnum");
    if (!m_ownHead || !m_ownNickname || !m_ownWins || !m_ownCoins) return false;
    // The ring lies over the head: its band hides the square's corners, so the head shows round.
    if (engine::ui::Widget* ring = Widget(m_leftPanel, "image_arenalivessfiv_left_headring")) ring->setLocalZOrder(1);
    widgets::LoadHead(m_ownHead, user->GetUserHeadUrl());
    m_ownNickname->setString(user->GetUserNickName());
    m_ownWins->setString("0");
    m_ownCoins->setString("0");

    // Queue column.
    for (int i = 0; i < kQueueSlots; ++i) {
        auto* slot = new READY_PERSON();
        m_queueSlots.push_back(slot);
        const std::string n = std::to_string(i);
        slot->headBg = Widget(m_rightPanel, "image_arenalivessfiv_right_headbg" + n);
        slot->head = ReplaceHead(m_rightPanel, "image_arenalivessfiv_right_head" + n, 54, 50, 625 - 70 * i);
        slot->nickname = Text(m_rightPanel, "text_arenalivessfiv_right_nickname" + n);
        if (!slot->headBg || !slot->head || !slot->nickname) return false;
        slot->headBg->setVisible(false);
        slot->head->setVisible(false);
        slot->nickname->setVisible(false);
        slot->nickname->setString("");
    }

    // Champion.
    m_championHead = ReplaceHead(m_rightPanel, "image_arenalivessfiv_right_championhead", 62, 90, 140);
    m_championNickname = Text(m_rightPanel, "text_arenalivessfiv_right_championnickname");
    m_championRecords = Text(m_rightPanel, "text_arenalivessfiv_right_championrecords");
    if (!m_championHead || !m_championNickname || !m_championRecords) return false;
    m_championNickname->setString("");
    m_championRecords->setString("0");
    return true;
}

void CArenaLiveSsfivScene::OnArenaInfoUpdate() {
    if (!m_root || m_leaving) return;
    std::unique_ptr<game_t> game = Snapshot(&CUser::GetUserGameInfo);
    std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo);
    if (!arena) return;
    if (arena->status != ARENA_STATUS_OPEN) {
        m_topPanel->stopAllActions();
        m_topPanel->setVisible(false);
    }
    m_panels->StartTimer();
    m_panels->createPlayerEffect(*arena);
    UpdateOwnPanel();
    UpdateQueue(*arena);
    if (game) UpdateChampion(*game);
    if (IsVisible(kOnStageView)) FillOnStage(*arena);
    closeArena(*arena);
}

void CArenaLiveSsfivScene::UpdateOwnPanel() {
    CUser* user = CUser::GetInstance();
    // The ring lies over the head: its band hides the square's corners, so the head shows round.
    if (engine::ui::Widget* ring = Widget(m_leftPanel, "image_arenalivessfiv_left_headring")) ring->setLocalZOrder(1);
    widgets::LoadHead(m_ownHead, user->GetUserHeadUrl());
    m_ownNickname->setString(user->GetUserNickName());
    user_t self{};
    m_ownWins->setString(Num(user->GetUserSelfInfo(&self) ? self.totalwins : 0));
    m_ownCoins->setString(Num(user->GetUserBuyCoin() + user->GetUserGiftCoin()));
    for (engine::ui::Text* t : {m_ownWins, m_ownCoins}) {
        t->ignoreContentAdaptWithSize(false);
        t->setContentSize(engine::Size(50, 22));
    }
}

void CArenaLiveSsfivScene::UpdateQueue(const arena_t& arena) {
    const int self = CUser::GetInstance()->GetUserId();
    for (int i = 0; i < kQueueSlots; ++i) {
        READY_PERSON* slot = m_queueSlots[i];
        const user_t& entry = arena.queue[i];
        if (entry.accountid <= 0) {
            slot->headBg->setVisible(false);
            slot->head->setVisible(false);
            slot->nickname->setVisible(false);
            continue;
        }
        for (engine::Node* n : {static_cast<engine::Node*>(slot->headBg), static_cast<engine::Node*>(slot->head),
                                static_cast<engine::Node*>(slot->nickname)})
            if (!n->isVisible()) n->setVisible(true);
        widgets::LoadHead(slot->head, entry.avatarurl);
        slot->nickname->setString(entry.accountname);
        slot->nickname->setTextColor(entry.accountid == self ? kGold : kWhite);
    }
}

void CArenaLiveSsfivScene::UpdateChampion(const game_t& game) {
    const user_t& champion = game.winrank[0];
    widgets::LoadHead(m_championHead, champion.avatarurl);
    m_championNickname->setString(champion.nickname);
    m_championRecords->setString(Num(champion.totalwins));
    m_championRecords->ignoreContentAdaptWithSize(false);
    m_championRecords->setContentSize(engine::Size(50, 22));
}

void CArenaLiveSsfivScene::FillOnStage(const arena_t& arena) {
    for (int i = 0; i < 2; ++i) {
        const user_t& f = arena.players[i];
        const std::string p = "text_arenalivessfiv_onstage_p" + std::to_string(i + 1) + "_";
        widgets::LoadHead(m_onStageHeads[i], f.avatarurl);
        engine::Node* view = m_views.Node(kViewRows[kOnStageView].name);
        const std::pair<const char*, std::string> rows[] = {{"nickname", f.nickname},
                                                            {"winnum", Num(f.totalwins)},
                                                            {"rank", Num(f.rank)},
                                                            {"combo", Num(f.maxcombo)},
                                                            {"recentwinnum", Num(f.curcombo)}};
        for (const auto& row : rows)
            if (engine::ui::Text* t = Text(view, p + row.first)) t->setString(row.second);
    }
}

void CArenaLiveSsfivScene::closeArena(const arena_t& arena) {
    if (arena.status == ARENA_STATUS_CLOSING) {
        if (m_closeTip) return;
        m_closeTip = engine::Sprite::create(kCloseTipPicture);
        if (!m_closeTip) return;
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        m_closeTip->setPosition(Vec2(visible.width / 2, visible.height - m_closeTip->getContentSize().height));
        m_closeTip->setName("sprite_arenalivessfiv_closetip");
        m_closeTip->runAction(engine::RepeatForever::create(engine::Blink::create(1, 1)));
        addChild(m_closeTip, 20);
    } else if (arena.status == ARENA_STATUS_CLOSED) {
        CUser::GetInstance()->SetUserArenaId(-1);
        if (kit::GoToScreen(kCloseScreen, kit::Slide::FromTop, this, kit::Change::Closed)) m_leaving = true;
    }
}

void CArenaLiveSsfivScene::RenderVideo(Ostrel::Video_DATA_OUT* out) {
    CArenaLiveScene::RenderVideo(out);
    ++m_framesArrived;
}

// Once a second: the tip about the picture shows after kReconnectTipSeconds without a frame and
// goes when frames flow again (the base's watchdog does the reconnecting).
void CArenaLiveSsfivScene::UpdateReconnectTip() {
    const unsigned arrived = m_framesArrived.load();
    const bool flowing = arrived != m_framesSeen;
    m_framesSeen = arrived;
    m_secondsWithoutPicture = flowing ? 0 : m_secondsWithoutPicture + 1;
    if (m_pictureFlowing) m_pictureFlowing->setVisible(flowing);
    if (m_reconnectTip) m_reconnectTip->setVisible(m_secondsWithoutPicture >= kReconnectTipSeconds && !m_battleStarting);
    // The live server's link lost (dropped, the server restarted) is repaired from here while the
    // viewer watches: otherwise the arena would stand still, and a viewer in the queue would have
    // left it without knowing. Signed up again, the viewer sees it succeed or fail.
    CUser* user = CUser::GetInstance();
    if (!m_leaving && !m_battleStarting && !user->IsLiveLinkUp()) {
        const bool rejoin = m_signedUp;
        if (user->RepairLiveLink(rejoin) && rejoin) {
            m_signedUp = false;
            SetSignUpPictures(false);
        }
    }
}
