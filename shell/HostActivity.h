// The host activity class: the one place its Java package is written down. The JNI export names
// and the class looked up for "InstallApk" both come from here.
#pragma once

// Slash form, for FindClass.
#define ARENA_HOST_ACTIVITY_CLASS "cn/zarno/arena/AppActivity"
// Mangled form of the same class, for the names of the native methods' exports.
#define ARENA_HOST_JNI(method) Java_cn_zarno_arena_AppActivity_##method
