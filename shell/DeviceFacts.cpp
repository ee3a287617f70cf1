/*
 * Defines the process-wide device and build globals with their starting values. The text buffers
 * have fixed sizes, so a writer must fit the text and its closing zero within them.
 */
#include "DeviceFacts.h"

char g_deviceuuid[kDeviceTextSize] = "";
char g_clienttype[kDeviceTextSize] = "android";
char g_clientversion[kDeviceTextSize] = "20150213";
char g_clientpid[kDeviceTextSize] = "zarno";
char g_useragent[kDeviceTextSize] = "";
char g_screenresolusion[kResolutionTextSize] = "";
char g_userlanguage[kLanguageTextSize] = "";
void* g_videosurface = nullptr;
ANativeWindow* g_nativewindow = nullptr;
int32_t g_samplerate = 44100;
int32_t g_sampleframes = 4096;
