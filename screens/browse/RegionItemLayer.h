// One arena card of the arena list, from "arenaregionscene_regionlayer_regionitemlayer.csb": the
// arena's name, viewers, price and opening hours, greyed or marked when the arena cannot be
// entered, and the highlight frame of the selected card. Main-thread only.
#pragma once
#include <string>
#include <vector>

#include "Records.h"
#include "ui/Layout.h"

namespace engine {
namespace ui {
class Button;
class ImageView;
class Text;
}  // namespace ui
}  // namespace engine

class CRegionItemLayer : public engine::ui::Layout {
public:
    static constexpr float kWidth = 330;
    static constexpr float kHeight = 232;

    static CRegionItemLayer* create();
    bool init() override;
    const char* getTypeName() const override { return "CRegionItemLayer"; }

    // Fills the card from the arena record (texts from the layout's formats, colours by status).
    void setData(const arena_t& arena);
    const arena_t& arena() const { return m_arena; }

    // The highlight frame: the selected card of a page is the first whose frame shows.
    void setSelected(bool selected);
    bool isSelected() const;
    // The card's touch surface.
    engine::ui::Button* button() const { return m_pBk; }

    CRegionItemLayer() = default;  // use create()

private:
    engine::ui::Text* m_pName = nullptr;
    engine::ui::Text* m_pHot = nullptr;
    engine::ui::Text* m_pPrice = nullptr;
    engine::ui::Text* m_pTime = nullptr;
    engine::ui::ImageView* m_pSelect = nullptr;
    engine::ui::Button* m_pBk = nullptr;
    std::vector<engine::ui::ImageView*> m_icons;  // decoration beside the texts
    // The layout's own strings: each fill formats from these, never from what a text shows now.
    std::string m_hotFormat, m_priceFormat, m_timeFormat;
    arena_t m_arena{};
};
