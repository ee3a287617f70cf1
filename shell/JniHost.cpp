// The JVM side of the bridge: JNI_OnLoad keeps the VM and the activity class (looked up there, with
// the library's class loader, since FindClass on a thread the native side attached itself only
// sees the system classes).
#include "JniHost.h"

#ifdef ARENA_HAVE_JNI
#include <jni.h>

#include <atomic>

#include "HostActivity.h"
#include "Utf16.h"

namespace {
std::atomic<JavaVM*> g_vm{nullptr};        // set once by JNI_OnLoad
std::atomic<jclass> g_activity{nullptr};   // global reference, set once by JNI_OnLoad
}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    jclass local = env->FindClass(ARENA_HOST_ACTIVITY_CLASS);
    if (local) {
        g_activity = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
    } else {
        env->ExceptionClear();
    }
    g_vm = vm;
    return JNI_VERSION_1_6;
}

namespace shell {

bool JniHostAttached() { return g_vm.load() != nullptr; }

bool JniCallInstallApk(const std::string& url) {
    JavaVM* vm = g_vm.load();
    jclass activity = g_activity.load();
    if (!vm || !activity) return false;
    JNIEnv* env = nullptr;
    bool attachedHere = false;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_EDETACHED) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return false;
        attachedHere = true;
    }
    if (!env) return false;
    bool called = false;
    jmethodID method = env->GetStaticMethodID(activity, "InstallApk", "(Ljava/lang/String;)V");
    if (method) {
        std::u16string units = Utf8ToUtf16(url);
        jstring jurl = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
        if (jurl) {
            env->CallStaticVoidMethod(activity, method, jurl);
            called = !env->ExceptionCheck();
            env->DeleteLocalRef(jurl);
        }
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (attachedHere) vm->DetachCurrentThread();
    return called;
}

}  // namespace shell

#else  // built without a JDK: there is never a JVM

namespace shell {
bool JniHostAttached() { return false; }
bool JniCallInstallApk(const std::string&) { return false; }
}  // namespace shell

#endif
