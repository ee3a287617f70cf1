#include "render/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace engine {

FitRect FitDesignInFrame(float frameW, float frameH, float designW, float designH, bool keepAspect) {
    FitRect r{0, 0, frameW, frameH};
    if (!keepAspect || frameW <= 0 || frameH <= 0 || designW <= 0 || designH <= 0) return r;
    const float scale = std::min(frameW / designW, frameH / designH);
    // Whole pixels, so that the bars are even and the picture's edges do not blur.
    r.w = std::round(designW * scale);
    r.h = std::round(designH * scale);
    r.x = std::floor((frameW - r.w) / 2);
    r.y = std::floor((frameH - r.h) / 2);
    return r;
}

}  // namespace engine
