// Probes for the stand-in host activity: read the device facts back and call "InstallApk" the way
// the library does, on the calling thread or on a native thread of its own.
#include <jni.h>

#include <string>
#include <thread>

#include "DeviceFacts.h"
#include "HostActivity.h"
#include "InstallApk.h"
#include "Utf16.h"
#include "storage/UserDefault.h"

namespace {
// Exported JNI functions turn the Java arguments into UTF-8, read a global or call into the
// library, and return a plain value that Java can assert on. Text goes in through ToString and out
// through FromString, and the named string facts are looked up by Fact. The probes keep no state
// of their own, so each answer is the global's value at that moment. A null string argument counts
// as an empty one.
std::string ToString(JNIEnv* env, jstring s) {
    if (!s) return std::string();
    const jchar* units = env->GetStringChars(s, nullptr);
    if (!units) return std::string();
    std::string out = shell::Utf16ToUtf8(reinterpret_cast<const char16_t*>(units), env->GetStringLength(s));
    env->ReleaseStringChars(s, units);
    return out;
}

jstring FromString(JNIEnv* env, const std::string& text) {
    std::u16string units = shell::Utf8ToUtf16(text);
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// An unknown name gives the same empty string as an empty fact, so a misspelt name in a test does
// not fail by itself.
const char* Fact(const std::string& n) {
    return n == "deviceuuid"         ? g_deviceuuid
           : n == "useragent"        ? g_useragent
           : n == "screenresolusion" ? g_screenresolusion
           : n == "userlanguage"     ? g_userlanguage
                                     : "";
}
}  // namespace

extern "C" {

JNIEXPORT void JNICALL ARENA_HOST_JNI(probeSetDataDirectory)(JNIEnv* env, jclass, jstring dir) {
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setDataDirectory(ToString(env, dir));
}

JNIEXPORT jstring JNICALL ARENA_HOST_JNI(probeText)(JNIEnv* env, jclass, jstring name) {
    return FromString(env, Fact(ToString(env, name)));
}

// The fact's bytes as they are stored, to tell UTF-8 from modified UTF-8.
JNIEXPORT jbyteArray JNICALL ARENA_HOST_JNI(probeTextBytes)(JNIEnv* env, jclass, jstring name) {
    std::string value = Fact(ToString(env, name));
    jbyteArray out = env->NewByteArray(static_cast<jsize>(value.size()));
    // NewByteArray returns null with an exception pending when it fails; the null is passed on and
    // Java sees the exception.
    if (out) env->SetByteArrayRegion(out, 0, static_cast<jsize>(value.size()), reinterpret_cast<const jbyte*>(value.data()));
    return out;
}

JNIEXPORT jint JNICALL ARENA_HOST_JNI(probeInt)(JNIEnv* env, jclass, jstring name) {
    std::string n = ToString(env, name);
    return n == "samplerate" ? g_samplerate : n == "sampleframes" ? g_sampleframes : -1;
}

JNIEXPORT jboolean JNICALL ARENA_HOST_JNI(probeSurfaceIs)(JNIEnv* env, jclass, jobject surface) {
    jobject ref = static_cast<jobject>(g_videosurface);
    // The reference type is checked as well as the object, because a local reference kept from an
    // earlier call would no longer be valid. IsSameObject is needed since two references to one
    // object may differ as pointers. With no surface stored the answer is false, even for a null
    // argument.
    return ref && env->GetObjectRefType(ref) == JNIGlobalRefType && env->IsSameObject(ref, surface) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL ARENA_HOST_JNI(probeInstallApk)(JNIEnv* env, jclass, jstring url, jboolean fromNativeThread) {
    std::string u = ToString(env, url);
    if (!fromNativeThread) return shell::CallInstallApk(u) ? JNI_TRUE : JNI_FALSE;
    bool ok = false;
    // The new thread is not attached to the VM and gets no env, which is the case being tested;
    // the URL was therefore converted beforehand. The join makes capturing by reference valid and
    // lets ok be read afterwards.
    std::thread([&] { ok = shell::CallInstallApk(u); }).join();
    return ok ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
