// The native methods of the host activity as plain C++ functions. The JNI exports (JniExports.cpp)
// convert their arguments and call these; the desktop host calls them directly. Any thread, in any
// order (see DeviceFacts.h for the delivery contract).
#pragma once

#include <cstdint>

struct ANativeWindow;
namespace platform {
struct VideoSurface;
}

namespace shell {

// Stores uuid under "deviceuuid" in the key-value store, then copies it into g_deviceuuid.
void setDeviceUuid(const char* uuid);
// True when the store holds a non-empty "deviceuuid".
bool hasDeviceUuid();
void setUserAgent(const char* text);
void setScreenResolusion(const char* text);
void setUserLanguage(const char* text);
// Desktop form: the platform's surface; its native window comes from the platform.
void setVideoSurface(platform::VideoSurface* surface);
// JNI form: a global reference the caller took, and the native window of that surface.
void setVideoSurfaceRef(void* surfaceRef, ANativeWindow* window);
void setAudioConfig(int32_t sampleRate, int32_t framesPerBuffer);

}  // namespace shell
