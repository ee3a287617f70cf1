// A stand-in host activity: loads the native library as the real host would, calls every native
// method, and reads the facts back through the test library's probes. Prints one closing line
// "N passed, M failed" and exits non-zero when a check failed.
package cn.zarno.arena;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.Arrays;

public class AppActivity {
    // The host activity's native methods.
    static native void setDeviceUuid(String uuid);
    static native boolean hasDeviceUuid();
    static native void setUserAgent(String text);
    static native void setScreenResolusion(String text);
    static native void setUserLanguage(String text);
    static native void setVideoSurface(Object surface);
    static native void setAudioConfig(int sampleRate, int framesPerBuffer);

    // Probes of the test library.
    static native void probeSetDataDirectory(String dir);
    static native String probeText(String name);
    static native byte[] probeTextBytes(String name);
    static native int probeInt(String name);
    static native boolean probeSurfaceIs(Object surface);
    static native boolean probeInstallApk(String url, boolean fromNativeThread);

    static volatile String installed;
    static volatile String installedOnThread;

    // The host's static method the library calls.
    public static void InstallApk(String url) {
        installed = url;
        installedOnThread = Thread.currentThread().getName();
    }

    static int passed, failed;

    static void check(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    static void checkEq(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + ": expected <" + expected + "> got <" + actual + ">");
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("arena_jni_test");
        probeSetDataDirectory(Files.createTempDirectory("arena_jni").toString());

        check(!hasDeviceUuid(), "a first run has no identifier");
        setDeviceUuid("3f2b9c1e-7d4a-4e6b-9a1f-0c5d8e2b7a64");
        check(hasDeviceUuid(), "the identifier is stored");
        checkEq("3f2b9c1e-7d4a-4e6b-9a1f-0c5d8e2b7a64", probeText("deviceuuid"), "g_deviceuuid");
        setDeviceUuid("");
        check(!hasDeviceUuid(), "an empty identifier counts as none");
        setDeviceUuid(null);
        checkEq("", probeText("deviceuuid"), "a null identifier is empty");

        setUserAgent("Mozilla/5.0 (Linux; Android 4.4) Zarno/1.0 \u00e9");
        checkEq("Mozilla/5.0 (Linux; Android 4.4) Zarno/1.0 \u00e9", probeText("useragent"), "g_useragent (UTF-8)");
        // A character outside the Basic Multilingual Plane: one 4-byte UTF-8 sequence, not the two
        // 3-byte surrogates of JNI's modified UTF-8.
        String pad = "Zarno/1.0 \uD83C\uDFAE";
        setUserAgent(pad);
        check(Arrays.equals(pad.getBytes(StandardCharsets.UTF_8), probeTextBytes("useragent")),
              "g_useragent holds UTF-8, not modified UTF-8");
        checkEq(pad, probeText("useragent"), "g_useragent (outside the BMP)");
        setScreenResolusion("1920x1080");
        checkEq("1920x1080", probeText("screenresolusion"), "g_screenresolusion");
        setUserLanguage("x".repeat(100));
        checkEq("x".repeat(84), probeText("userlanguage"), "g_userlanguage cut to 84");
        setAudioConfig(48000, 240);
        checkEq(48000, probeInt("samplerate"), "g_samplerate");
        checkEq(240, probeInt("sampleframes"), "g_sampleframes");

        Object first = new Object();
        Object second = new Object();
        setVideoSurface(first);
        check(probeSurfaceIs(first), "g_videosurface refers to the surface");
        setVideoSurface(second);
        check(probeSurfaceIs(second) && !probeSurfaceIs(first), "a new surface replaces the old one");
        first = null;
        System.gc();
        check(probeSurfaceIs(second), "the global reference outlives the caller's");

        check(probeInstallApk("http://dl.example/arena.apk", false), "InstallApk through JNI");
        checkEq("http://dl.example/arena.apk", installed, "the host got the URL");
        installed = null;
        check(probeInstallApk("http://dl.example/\uD83C\uDFAE.apk", false), "InstallApk with a character outside the BMP");
        checkEq("http://dl.example/\uD83C\uDFAE.apk", installed, "the host got the URL unchanged");
        installed = null;
        check(probeInstallApk("", true), "InstallApk from a native thread");
        checkEq("", installed, "the host got the empty URL");

        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
