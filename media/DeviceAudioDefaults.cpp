// Fallback definitions of the device audio facts for programs built without the shell's device
// facts (tests, benchmarks, tools). They are weak: the shell's definitions take their place.
#include "DeviceAudio.h"

__attribute__((weak)) int g_samplerate = 44100;
__attribute__((weak)) int g_sampleframes = 4096;
