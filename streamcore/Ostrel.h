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
