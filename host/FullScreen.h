// Full screen for the desktop window: F11 toggles it on every screen (once a press: a held key's
// repeats do not flip it again), and the choice is
// remembered as the setting "fullscreen" (the next start opens full screen again). The picture
// keeps its shape either way (the view's bars). Engine thread only.
#pragma once

namespace host {

constexpr const char* kFullScreenSetting = "fullscreen";
constexpr int kFullScreenKey = 57;  // F11

// The key listener (fixed priority: heard on every screen, which all ignore this key). Call once
// the key-value store is usable.
void InstallFullScreenToggle();
// Once the window exists: full screen when the stored setting says so.
void ApplyStoredFullScreen();
// Switches the running window and stores the choice; false (nothing stored) without a window or
// when the windowing system refused.
bool SetFullScreen(bool on);
bool IsFullScreen();

}  // namespace host
