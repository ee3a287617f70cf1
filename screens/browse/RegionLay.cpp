#include "RegionLay.h"

#include <algorithm>

#include "RegionItemLayer.h"
#include "ScreenRegistry.h"
#include "User.h"
#include "layout/CSLoader.h"
#include "ui/Helper.h"
#include "ui/ScrollView.h"

namespace {
constexpr const char* kArenaLiveScreen = "CArenaLiveSsfivScene";

int Columns(int n) { return (n + 1) / 2; }
}  // namespace

engine::Vec2 CRegionLay::CardPosition(int j) {
    // Card 3 is in column 1, bottom row: (347, 0). Cards 232 high on rows at 0 and 252 end at 484,
    // which is kHeight.
    return engine::Vec2(float((j / 2) * kColumnPitch), j % 2 == 0 ? kTopRowY : 0.0f);
}

float CRegionLay::InnerWidth(int n) { return float(Columns(n)) * kColumnPitch; }

// 8 cards need 4 columns, 1388 wide, but the view stops at 3 columns, 1041.
float CRegionLay::ViewWidth(int n) { return std::min(InnerWidth(n), kVisibleColumns * kColumnPitch); }

float CRegionLay::PercentForCard(int t, int n) {
    const int columns = Columns(n);
    if (t < 5 || columns < 2) return 0;
    // Whole percents of a column fall short of the end; the last column shows at the very end.
    if (t / 2 == columns - 1) return 100;
    // With 8 cards a column is 100 / 3 = 33, so card 5 in column 2 gives 66; column 3 would give
    // 99 without the line above.
    return float((100 / (columns - 1)) * (t / 2));
}

CRegionLay* CRegionLay::create() {
    auto* lay = new CRegionLay();
    if (!lay->init()) {
        delete lay;
        return nullptr;
    }
    lay->autorelease();
    return lay;
}

bool CRegionLay::init() {
    if (!Layout::init()) return false;
    engine::Node* root = engine::CSLoader::createNode("arenaregionscene_regionlayer.csb");
    if (!root) return false;
    m_pScrollView = dynamic_cast<engine::ui::ScrollView*>(engine::ui::Helper::seekWidgetByName(root, "scrollView_regionlay"));
    if (!m_pScrollView) return false;
    m_pScrollView->setPassFocusToChild(true);
    setContentSize(root->getContentSize());
    addChild(root);
    return true;
}

int CRegionLay::setData(const game_t& game) {
    m_game = game;
    // m_cards holds plain pointers to these children, so both are emptied together.
    m_pScrollView->removeAllChildrenWithCleanup(true);
    m_cards.clear();
    // Counting stops at the first id not above 0: ids 7, 9, 0, 12 give two cards.
    int n = 0;
    while (n < kArenasPerGame && m_game.arenas[n].arenaid > 0) ++n;
    for (int j = 0; j < n; ++j) {
        CRegionItemLayer* card = CRegionItemLayer::create();
        if (!card) continue;
        card->setName("item_regionlay_" + std::to_string(j));
        card->setPosition(CardPosition(j));
        card->setData(m_game.arenas[j]);
        card->setSelected(false);
        m_pScrollView->addChild(card);
        m_cards.push_back(card);
    }
    n = int(m_cards.size());
    m_pScrollView->setContentSize(engine::Size(ViewWidth(n), kHeight));
    m_pScrollView->setInnerContainerSize(engine::Size(InnerWidth(n), kHeight));
    return n;
}

CRegionItemLayer* CRegionLay::card(int index) const {
    return index >= 0 && index < int(m_cards.size()) ? m_cards[size_t(index)] : nullptr;
}

int CRegionLay::highlightedCard() const {
    for (size_t i = 0; i < m_cards.size(); ++i)
        if (m_cards[i]->isSelected()) return int(i);
    return -1;
}

int CRegionLay::getSelectPostion() const { return std::max(0, highlightedCard()); }

void CRegionLay::removeAllFoucseFlag() {
    for (CRegionItemLayer* c : m_cards) c->setSelected(false);
}

void CRegionLay::selectCard(int index) {
    for (size_t i = 0; i < m_cards.size(); ++i) m_cards[i]->setSelected(int(i) == index);
}

int CRegionLay::enterSelect() { return enterSelect(getSelectPostion()); }

int CRegionLay::enterSelect(int index) {
    CRegionItemLayer* c = card(index);
    if (!c) return -1;
    const arena_t arena = c->arena();
    CUser* user = CUser::GetInstance();
    user->SetUserGameId(arena.gameid);
    user->SetUserArenaId(arena.arenaid);
    if (arena.status == ARENA_STATUS_OPEN) kit::GoToScreen(kArenaLiveScreen, kit::Slide::FromLeft);
    return arena.status;
}
