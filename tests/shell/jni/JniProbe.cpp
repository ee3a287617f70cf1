// Probes for the stand-in host activity: read the device facts back and call "InstallApk" the way
// the library does, on the calling thread or on a native thread of its own.
#include <jni.h>

#include <string>
#include <thread>

#include "DeviceFacts.h"
#include "HostActivity.h"
#include "InstallApk.h"
#include "storage/UserDefault.h"

namespace {
std::string ToString(JNIEnv* env, jstring s) {
    if (!s) return std::string();
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string out(chars ? chars : "");
    if (chars) env->ReleaseStringUTFChars(s, chars);
    return out;
}
}  // namespace

extern "C" {

JNIEXPORT void JNICALL ARENA_HOST_JNI(probeSetDataDirectory)(JNIEnv* env, jclass, jstring dir) {
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setDataDirectory(ToString(env, dir));
}

JNIEXPORT jstring JNICALL ARENA_HOST_JNI(probeText)(JNIEnv* env, jclass, jstring name) {
    std::string n = ToString(env, name);
    const char* value = n == "deviceuuid"         ? g_deviceuuid
                        : n == "useragent"        ? g_useragent
                        : n == "screenresolusion" ? g_screenresolusion
                        : n == "userlanguage"     ? g_userlanguage
                                                  : "";
    return env->NewStringUTF(value);
}

JNIEXPORT jint JNICALL ARENA_HOST_JNI(probeInt)(JNIEnv* env, jclass, jstring name) {
    std::string n = ToString(env, name);
    return n == "samplerate" ? g_samplerate : n == "sampleframes" ? g_sampleframes : -1;
}

JNIEXPORT jboolean JNICALL ARENA_HOST_JNI(probeSurfaceIs)(JNIEnv* env, jclass, jobject surface) {
    jobject ref = static_cast<jobject>(g_videosurface);
    return ref && env->GetObjectRefType(ref) == JNIGlobalRefType && env->IsSameObject(ref, surface) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL ARENA_HOST_JNI(probeInstallApk)(JNIEnv* env, jclass, jstring url, jboolean fromNativeThread) {
    std::string u = ToString(env, url);
    if (!fromNativeThread) return shell::CallInstallApk(u) ? JNI_TRUE : JNI_FALSE;
    bool ok = false;
    std::thread([&] { ok = shell::CallInstallApk(u); }).join();
    return ok ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
