// The statistics overlay a user can turn on over any screen (F3, remembered as the setting
// "stats_overlay"): pictures shown and received a second, dropped pictures, the video bitrate,
// decode time, the transport and its loss, and, when the pictures carry a frame stamp, glass-to-
// glass p50 and p95 over the last seconds (StreamStats). Drawn above the running scene by the
// director; its text is refreshed twice a second. Engine thread only.
#pragma once

#include <string>

#include "StreamStats.h"

namespace media {

// The setting's key in the key-value store, and the key that toggles the overlay.
constexpr const char* kStatsOverlaySetting = "stats_overlay";
constexpr int kStatsOverlayKey = 49;  // F3

// Sets the overlay up on the director: its key listener, and the overlay itself when the stored
// setting says so. Call once the key-value store is usable.
void InstallStatsOverlay();
// Shows or hides it and stores the choice.
void SetStatsOverlayShown(bool shown);
bool IsStatsOverlayShown();

// The overlay's text for a summary (one figure a line).
std::string FormatStats(const StreamStats::Summary& s);

}  // namespace media
