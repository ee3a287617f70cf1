// The update download's progress over the screen: a dimmed backdrop, a title, a bar that fills with
// the share done, the size done and the total ("3.2 MB / 10.0 MB", the size alone while the total
// is not known) and a hint that Back cancels. Passive: the owning screen feeds it. Main-thread only.
#pragma once
#include <string>

#include "2d/Layer.h"

namespace engine {
class LayerColor;
namespace ui {
class Text;
}  // namespace ui
}  // namespace engine

class DownloadProgress : public engine::Layer {
public:
    static constexpr float kBarWidth = 560;
    static constexpr float kBarHeight = 16;

    static DownloadProgress* create();
    bool init() override;
    const char* getTypeName() const override { return "DownloadProgress"; }

    void setTitleText(const std::string& text);
    void setHintText(const std::string& text);
    // Bytes done and the total (0 or less: not known); the bar and the size text follow.
    void SetProgress(long long done, long long total);
    // The share the bar shows, 0 ... 1 (0 while the total is not known).
    float GetFraction() const { return m_fraction; }

    // "3.2 MB / 10.0 MB"; "3.2 MB" when the total is not known. Sizes below 1 MB in KB.
    static std::string SizeText(long long done, long long total);

    engine::ui::Text* m_pTitle = nullptr;
    engine::ui::Text* m_pSize = nullptr;
    engine::ui::Text* m_pHint = nullptr;
    engine::LayerColor* m_pBar = nullptr;   // the track
    engine::LayerColor* m_pFill = nullptr;  // the share done, inside the track; hidden while empty

    DownloadProgress() = default;  // use create()

private:
    float m_fraction = 0;
};
