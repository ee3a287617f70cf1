/*
 * Writes what the host reports into global variables; the uuid also goes to the key-value store,
 * which is what hasDeviceUuid asks. Texts are cut to the size of their buffers, and both surface
 * forms end in setVideoSurfaceRef.
 */
#include "NativeBridge.h"

#include "DeviceFacts.h"
#include "FixedText.h"
#include "storage/UserDefault.h"
#include "video/VideoSurface.h"

namespace shell {

void setDeviceUuid(const char* uuid) {
    // Null becomes the empty text for the store as well, after which hasDeviceUuid returns false.
    const char* value = uuid ? uuid : "";
    engine::UserDefault::getInstance()->setStringForKey("deviceuuid", value);
    CopyFixedText(g_deviceuuid, value);
}

bool hasDeviceUuid() {
    return !engine::UserDefault::getInstance()->getStringForKey("deviceuuid", "").empty();
}

void setUserAgent(const char* text) { CopyFixedText(g_useragent, text); }
void setScreenResolusion(const char* text) { CopyFixedText(g_screenresolusion, text); }
void setUserLanguage(const char* text) { CopyFixedText(g_userlanguage, text); }

void setVideoSurface(platform::VideoSurface* surface) {
    setVideoSurfaceRef(surface, platform::NativeWindowFromSurface(surface));
}

void setVideoSurfaceRef(void* surfaceRef, ANativeWindow* window) {
    g_videosurface = surfaceRef;
    g_nativewindow = window;
}

void setAudioConfig(int32_t sampleRate, int32_t framesPerBuffer) {
    g_samplerate = sampleRate;
    g_sampleframes = framesPerBuffer;
}

}  // namespace shell
