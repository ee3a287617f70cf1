#include "StatsOverlay.h"

#include <cstdio>

#include "FrameStamp.h"
#include "LatencyLog.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "render/Label.h"
#include "render/LayerColor.h"
#include "storage/UserDefault.h"

namespace media {

namespace {

constexpr int64_t kRefreshUs = 500000;

// The panel with its text; the director calls its update every frame, as it lives outside the
// scene graph and so has no scheduler of its own (a new text marks the frame to be drawn). Ground and text are siblings: a coloured layer would tint
// its children with its own colour.
class StatsPanel : public engine::Node {
public:
    static constexpr float kWidth = 300, kHeight = 196;
    static StatsPanel* create() {
        StatsPanel* p = new (std::nothrow) StatsPanel();
        if (p && p->init()) {
            p->autorelease();
            return p;
        }
        delete p;
        return nullptr;
    }
    bool init() override {
        if (!engine::Node::init()) return false;
        setPosition(engine::Vec2(12, 720 - kHeight - 12));
        engine::LayerColor* ground = engine::LayerColor::create(engine::Color4B(0, 0, 0, 170), kWidth, kHeight);
        m_label = engine::Label::createWithSystemFont("", "DejaVuSansMono", 15);
        if (!ground || !m_label) return false;
        addChild(ground);
        m_label->setTextColor(engine::Color4B(200, 255, 200, 255));
        m_label->setAnchorPoint(engine::Vec2(0, 1));
        m_label->setPosition(engine::Vec2(10, kHeight - 8));
        addChild(m_label);
        return true;
    }
    void update(float) override {
        const int64_t now = stamp::NowUs();
        if (now - m_refreshedUs >= kRefreshUs) {
            m_refreshedUs = now;
            m_label->setString(FormatStats(StreamStats::Get().Summarise(now)));
        }
    }

private:
    engine::Label* m_label = nullptr;  // child
    int64_t m_refreshedUs = 0;
};

bool g_shown = false;  // engine thread

std::string Percent(double v) {
    if (v < 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f %%", v);
    return b;
}

std::string Ms(double v) {
    if (v < 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f ms", v);
    return b;
}

}  // namespace

std::string FormatStats(const StreamStats::Summary& s) {
    char b[512];
    std::snprintf(b, sizeof b,
                  "stream     %s\n"
                  "shown      %.1f fps\n"
                  "received   %.1f fps\n"
                  "dropped    %ld\n"
                  "bitrate    %.0f kbit/s\n"
                  "decode     p50 %s  p95 %s\n"
                  "loss       %s\n"
                  "glass p50  %s\n"
                  "glass p95  %s",
                  s.transport.empty() ? "none" : s.transport.c_str(), s.shownFps, s.receivedFps, s.dropped, s.kbps,
                  Ms(s.decodeP50Ms).c_str(), Ms(s.decodeP95Ms).c_str(),                   Percent(s.lossPct).c_str(),
                  Ms(s.glassP50Ms).c_str(), Ms(s.glassP95Ms).c_str());
    return b;
}

void SetStatsOverlayShown(bool shown) {
    engine::Director* director = engine::Director::getInstance();
    if (shown && !director->getNotificationNode()) director->setNotificationNode(StatsPanel::create());
    if (!shown) director->setNotificationNode(nullptr);
    g_shown = shown && director->getNotificationNode();
    latency::SetWatching(g_shown);  // glass-to-glass samples while it is up
    engine::UserDefault::getInstance()->setBoolForKey(kStatsOverlaySetting, shown);
}

bool IsStatsOverlayShown() { return g_shown; }

void InstallStatsOverlay() {
    engine::Director* director = engine::Director::getInstance();
    engine::EventListenerKeyboard* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [](engine::EventKeyboard::KeyCode code, engine::Event*) {
        if (static_cast<int>(code) == kStatsOverlayKey) SetStatsOverlayShown(!g_shown);
    };
    // Fixed priority: heard on every screen (the screens ignore this key).
    director->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
    if (engine::UserDefault::getInstance()->getBoolForKey(kStatsOverlaySetting, false)) SetStatsOverlayShown(true);
}

}  // namespace media
