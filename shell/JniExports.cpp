// The native methods of the host activity, as JNI exports (static methods of the activity class,
// see HostActivity.h). Each converts its arguments and calls the bridge function of the same name.
#include <jni.h>

#include <mutex>
#include <string>

#include "HostActivity.h"
#include "NativeBridge.h"
#include "Utf16.h"

namespace {

// The host's string as UTF-8 (from its UTF-16 units: JNI's own "UTF" form is modified UTF-8).
// Null gives "".
std::string ToUtf8(JNIEnv* env, jstring text) {
    if (!text) return std::string();
    jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (!units) return std::string();
    std::string out = shell::Utf16ToUtf8(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length));
    env->ReleaseStringChars(text, units);
    return out;
}

std::mutex g_surfaceMutex;       // guards g_surfaceRef
jobject g_surfaceRef = nullptr;  // the global reference handed to the bridge; guarded by g_surfaceMutex

}  // namespace

extern "C" {

JNIEXPORT void JNICALL ARENA_HOST_JNI(setDeviceUuid)(JNIEnv* env, jclass, jstring uuid) {
    shell::setDeviceUuid(ToUtf8(env, uuid).c_str());
}

JNIEXPORT jboolean JNICALL ARENA_HOST_JNI(hasDeviceUuid)(JNIEnv*, jclass) {
    return shell::hasDeviceUuid() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL ARENA_HOST_JNI(setUserAgent)(JNIEnv* env, jclass, jstring text) {
    shell::setUserAgent(ToUtf8(env, text).c_str());
}

JNIEXPORT void JNICALL ARENA_HOST_JNI(setScreenResolusion)(JNIEnv* env, jclass, jstring text) {
    shell::setScreenResolusion(ToUtf8(env, text).c_str());
}

JNIEXPORT void JNICALL ARENA_HOST_JNI(setUserLanguage)(JNIEnv* env, jclass, jstring text) {
    shell::setUserLanguage(ToUtf8(env, text).c_str());
}

// A new global reference replaces the earlier one, which is released. There is no native window
// for a JVM object on this platform (no ANativeWindow_fromSurface), so the window is null and
// the stream scenes fall back to the software decoder.
JNIEXPORT void JNICALL ARENA_HOST_JNI(setVideoSurface)(JNIEnv* env, jclass, jobject surface) {
    jobject ref = surface ? env->NewGlobalRef(surface) : nullptr;
    std::lock_guard<std::mutex> lock(g_surfaceMutex);
    shell::setVideoSurfaceRef(ref, nullptr);
    if (g_surfaceRef) env->DeleteGlobalRef(g_surfaceRef);
    g_surfaceRef = ref;
}

JNIEXPORT void JNICALL ARENA_HOST_JNI(setAudioConfig)(JNIEnv*, jclass, jint sampleRate, jint frames) {
    shell::setAudioConfig(sampleRate, frames);
}

}  // extern "C"
