// One page of the arena list: a horizontally scrolling grid of two rows of arena cards
// (`CRegionItemLayer`), from "arenaregionscene_regionlayer.csb". Arena j sits in column j / 2, even
// ones on top. The page keeps which card was reached last and whether it has been set up as the
// current page. Main-thread only.
#pragma once
#include <vector>

#include "Records.h"
#include "ui/Layout.h"

class CRegionItemLayer;
namespace engine {
namespace ui {
class ScrollView;
}
}  // namespace engine

class CRegionLay : public engine::ui::Layout {
public:
    static constexpr float kColumnPitch = 347;
    static constexpr float kTopRowY = 252;
    static constexpr float kHeight = 484;
    static constexpr int kVisibleColumns = 3;

    // Grid geometry, exposed for tests: where card j sits, the inner container's width for n
    // cards and the scroll view's width.
    static engine::Vec2 CardPosition(int j);
    static float InnerWidth(int n);
    static float ViewWidth(int n);
    // The horizontal scroll percent that shows card t of n: 0 up to card 4, then whole percents of
    // a column (100 / (columns - 1) each), the last column at 100.
    static float PercentForCard(int t, int n);

    static CRegionLay* create();
    bool init() override;
    const char* getTypeName() const override { return "CRegionLay"; }

    // Copies the game and shows its arenas: the slots from the first up to the first free one,
    // at most 16. Returns how many cards it shows.
    int setData(const game_t& game);
    int cardCount() const { return int(m_cards.size()); }
    CRegionItemLayer* card(int index) const;

    // The selected card: the first whose highlight shows; 0 when none does.
    int getSelectPostion() const;
    // The first card with a visible highlight, or -1.
    int highlightedCard() const;
    void removeAllFoucseFlag();
    // Highlights card `index` alone.
    void selectCard(int index);
    // Enters the selected card (or card `index`): the account model takes its game and arena;
    // an open arena replaces the scene with the arena live screen. Returns the arena's status,
    // -1 when there is no such card.
    int enterSelect();
    int enterSelect(int index);

    engine::ui::ScrollView* scrollView() const { return m_pScrollView; }
    bool m_bEntered = false;      // set up as the current page
    int m_iCurrentItem = -1;      // the card last reached by a move inside the page

    CRegionLay() = default;  // use create()

private:
    engine::ui::ScrollView* m_pScrollView = nullptr;
    std::vector<CRegionItemLayer*> m_cards;  // children of the scroll view
    game_t m_game{};
};
