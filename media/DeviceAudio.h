// The device's preferred audio output, handed over by the host (setAudioConfig): sample rate in Hz
// and buffer length in frames; 44100 and 4096 until the host reports its own.
#pragma once

extern int g_samplerate;
extern int g_sampleframes;
