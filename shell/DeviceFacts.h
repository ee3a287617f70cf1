// The process-wide device and build facts. The host hands the device facts over through the
// native methods (NativeBridge.h) before the engine reports launch finished; the start hook fills
// the build facts from the version table. No lock: the host delivers them before any engine-thread
// reader runs (the video surface before any stream scene is entered).
#pragma once

#include <cstdint>

struct ANativeWindow;  // the platform's native window of a surface (opaque)

constexpr int kDeviceTextSize = 260;
constexpr int kResolutionTextSize = 32;
constexpr int kLanguageTextSize = 85;

extern char g_deviceuuid[kDeviceTextSize];         // "" until the store or the host gives one
extern char g_clienttype[kDeviceTextSize];         // "android", never changed
extern char g_clientversion[kDeviceTextSize];      // "20150213" unless the version table says otherwise
extern char g_clientpid[kDeviceTextSize];          // "zarno" unless the version table says otherwise
extern char g_useragent[kDeviceTextSize];          // ""
extern char g_screenresolusion[kResolutionTextSize];  // ""
extern char g_userlanguage[kLanguageTextSize];     // ""
// The video surface the platform decoders draw on: on a JVM a global reference to the host's
// surface object, on the desktop the platform's VideoSurface. Null until setVideoSurface.
extern void* g_videosurface;
extern ANativeWindow* g_nativewindow;  // its native window; null until setVideoSurface
extern int32_t g_samplerate;           // 44100 until setAudioConfig
extern int32_t g_sampleframes;         // 4096 until setAudioConfig
