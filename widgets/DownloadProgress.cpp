/*
 * Builds a dimmed layer with centred texts and a two-layer bar, then redraws it from byte counts.
 * The counts come in through SetProgress, which clamps them, stores the fraction, sizes the fill
 * from it and has SizeText word the amounts through Amount. create runs init before handing the
 * view out, and the setters rely on the children made there.
 */
#include "DownloadProgress.h"

#include <cstdio>

#include "base/Director.h"
#include "render/LayerColor.h"
#include "ui/Text.h"

namespace {

constexpr const char* kFont = "DejaVuSans";

engine::ui::Text* MakeText(const char* name, float size, float y, float width) {
    engine::ui::Text* text = engine::ui::Text::create("", kFont, size);
    if (!text) return nullptr;
    text->setName(name);
    text->setTextAreaSize(engine::Size(width, size + 10));
    text->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    text->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    text->setPositionY(y);
    return text;
}

std::string Amount(long long bytes) {
    char buffer[32];
    // Kilobytes round up, so a single byte already reads "1 KB" while zero stays "0 KB"; 1536
    // bytes give "2 KB".
    if (bytes < 1024 * 1024)
        std::snprintf(buffer, sizeof buffer, "%lld KB", (bytes + 1023) / 1024);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return buffer;
}

}  // namespace

DownloadProgress* DownloadProgress::create() {
    auto* view = new DownloadProgress();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool DownloadProgress::init() {
    if (!Layer::init()) return false;
    setName("layer_downloadprogress");
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    engine::LayerColor* backdrop = engine::LayerColor::create(engine::Color4B(0, 0, 0, 170), visible.width, visible.height);
    m_pBar = engine::LayerColor::create(engine::Color4B(70, 70, 70, 255), kBarWidth, kBarHeight);
    m_pFill = engine::LayerColor::create(engine::Color4B(255, 176, 32, 255), 0, kBarHeight);
    const float cx = visible.width / 2, cy = visible.height / 2;
    m_pTitle = MakeText("text_downloadprogress_title", 28, cy + 60, kBarWidth);
    m_pSize = MakeText("text_downloadprogress_size", 22, cy - 30, kBarWidth);
    m_pHint = MakeText("text_downloadprogress_hint", 18, cy - 70, kBarWidth);
    if (!backdrop || !m_pBar || !m_pFill || !m_pTitle || !m_pSize || !m_pHint) return false;
    backdrop->setName("layer_downloadprogress_backdrop");
    m_pBar->setName("layer_downloadprogress_bar");
    m_pFill->setName("layer_downloadprogress_fill");
    // The bar is placed by its lower-left corner, hence the half sizes taken off the centre; the
    // texts have a centred anchor and take cx as it is.
    m_pBar->setPosition(engine::Vec2(cx - kBarWidth / 2, cy - kBarHeight / 2));
    m_pBar->addChild(m_pFill);
    for (engine::ui::Text* text : {m_pTitle, m_pSize, m_pHint}) text->setPositionX(cx);
    addChild(backdrop);
    addChild(m_pBar);
    addChild(m_pTitle);
    addChild(m_pSize);
    addChild(m_pHint);
    // Needs m_pFill and m_pSize in place; starts the view with a hidden fill and "0 KB".
    SetProgress(0, 0);
    return true;
}

void DownloadProgress::setTitleText(const std::string& text) { m_pTitle->setString(text); }
void DownloadProgress::setHintText(const std::string& text) { m_pHint->setString(text); }

void DownloadProgress::SetProgress(long long done, long long total) {
    if (done < 0) done = 0;
    if (total > 0 && done > total) done = total;
    // 5 MB of 10 MB gives 0.5 and a fill 280 wide. An unknown total gives 0, which avoids dividing
    // by zero and hides the fill while the size text still counts up.
    m_fraction = total > 0 ? float(double(done) / double(total)) : 0.0f;
    m_pFill->setContentSize(engine::Size(kBarWidth * m_fraction, kBarHeight));
    // Shown once something has arrived, so a script can wait for the first bytes.
    m_pFill->setVisible(m_fraction > 0);
    m_pSize->setString(SizeText(done, total));
}

std::string DownloadProgress::SizeText(long long done, long long total) {
    // Clamped again for direct callers; a done above the total is capped in SetProgress, not here.
    if (done < 0) done = 0;
    if (total <= 0) return Amount(done);
    return Amount(done) + " / " + Amount(total);
}
