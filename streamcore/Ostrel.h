// The whole interface of the streaming library.
#pragma once

#include "AndroidKit.h"
#include "Decoder.h"
#include "FFMpegAACDecoder.h"
#include "FFMpegH264Decoder.h"
#include "MediaSink.h"
#include "Notify.h"
#include "OstrelTypes.h"
#include "RtmpConnect.h"
// The protocol connections live beside these, written on their own schedule.
#if __has_include("AlsConnect.h")
#include "AlsConnect.h"
#endif
#if __has_include("GsConnect.h")
#include "GsConnect.h"
#endif
