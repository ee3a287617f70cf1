#include "RegionItemLayer.h"

#include "CheckedFormat.h"
#include "XMLParser.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

namespace {

const engine::Color3B kGrey(131, 131, 131);
const engine::Color3B kRed(197, 23, 15);

template <typename T>
T* Find(engine::Node* root, const char* name) {
    return dynamic_cast<T*>(engine::ui::Helper::seekWidgetByName(root, name));
}

}  // namespace

CRegionItemLayer* CRegionItemLayer::create() {
    auto* card = new CRegionItemLayer();
    if (!card->init()) {
        delete card;
        return nullptr;
    }
    card->autorelease();
    return card;
}

bool CRegionItemLayer::init() {
    if (!Layout::init()) return false;
    engine::Node* root = engine::CSLoader::createNode("arenaregionscene_regionlayer_regionitemlayer.csb");
    if (!root) return false;
    engine::Node* panel = Find<engine::ui::Layout>(root, "panel_regionitem");
    if (!panel) return false;
    m_pName = Find<engine::ui::Text>(panel, "text_regionitem_name");
    m_pHot = Find<engine::ui::Text>(panel, "text_regionitem_hot");
    m_pPrice = Find<engine::ui::Text>(panel, "text_regionitem_price");
    m_pTime = Find<engine::ui::Text>(panel, "text_regionitem_time");
    m_pSelect = Find<engine::ui::ImageView>(panel, "image_regionitem_select_bk");
    m_pBk = Find<engine::ui::Button>(panel, "button_regionitem_bk");
    // setData and the highlight methods use these pointers unchecked, so a layout without one of
    // them makes no card; the icons below may be missing.
    if (!m_pName || !m_pHot || !m_pPrice || !m_pTime || !m_pSelect || !m_pBk) return false;
    for (const char* name : {"image_regionitem_hot_icon", "image_regionitem_price_icon", "image_regionitem_time_icon"})
        if (auto* icon = Find<engine::ui::ImageView>(panel, name)) m_icons.push_back(icon);
    m_hotFormat = m_pHot->getString();
    m_priceFormat = m_pPrice->getString();
    m_timeFormat = m_pTime->getString();
    setFocusEnabled(true);
    // With the anchor at the lower left corner, CRegionLay::CardPosition can give that corner
    // directly.
    setAnchorPoint(engine::Vec2(0, 0));
    setContentSize(engine::Size(kWidth, kHeight));
    addChild(root);
    return true;
}

void CRegionItemLayer::setData(const arena_t& arena) {
    m_arena = arena;
    const engine::Color3B plain = engine::Color3B::WHITE;
    for (engine::ui::Text* t : {m_pName, m_pHot, m_pPrice, m_pTime}) t->setColor(arena.status == ARENA_STATUS_OPEN ? plain : kGrey);
    // The icons fade with their texts, so a closed card reads as one at a glance.
    for (engine::ui::ImageView* icon : m_icons) icon->setColor(arena.status == ARENA_STATUS_OPEN ? plain : kGrey);
    if (arena.status == ARENA_STATUS_CLOSING) m_pTime->setColor(kRed);  // time text red
    m_pName->setString(arena.arenaname);
    m_pHot->setString(arena.status == ARENA_STATUS_FULL ? shell::LocalizedString("region_is_full_lab")
                                            : CheckedFormat(m_hotFormat, {arena.hot}));
    m_pPrice->setString(arena.coin != 0 ? CheckedFormat(m_priceFormat, {arena.coin}) : shell::LocalizedString("free"));
    if (arena.status == ARENA_STATUS_NOT_OPEN || arena.status == ARENA_STATUS_CLOSED_FOR_NOW)
        m_pTime->setString(shell::LocalizedString("region_is_close"));
    else
        m_pTime->setString(CheckedFormat(m_timeFormat, {arena.opentime, arena.closetime}));
}

void CRegionItemLayer::setSelected(bool selected) { m_pSelect->setVisible(selected); }

bool CRegionItemLayer::isSelected() const { return m_pSelect->isVisible(); }
