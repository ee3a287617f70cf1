/* Desktop extensions of the OpenSL ES stand-in: where its output goes, and what a player was
 * opened with. Not part of OpenSL ES; the system's code never needs them, tests and tools do. */
#ifndef ARENA_SLES_OPENSLES_DESKTOP_H
#define ARENA_SLES_OPENSLES_DESKTOP_H

#include "OpenSLES.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where players realised from now on send their sound. */
#define SL_DESKTOP_OUTPUT_DEVICE ((SLuint32)0) /* SDL audio; when no device opens, a silent sink
                                                  that consumes at the real-time rate */
#define SL_DESKTOP_OUTPUT_MANUAL ((SLuint32)1) /* nothing runs by itself: slDesktopPull drives it */
#define SL_DESKTOP_OUTPUT_SILENT ((SLuint32)2) /* no audio device at all (headless runs): the silent
                                                  sink consumes at the real-time rate */

/* What a player actually produces (after validation of its SLDataFormat_PCM). */
typedef struct SLDesktopPcmFormat_ {
    SLuint32 channels;
    SLuint32 sampleRate;    /* Hz */
    SLuint32 bitsPerSample; /* 16 */
    SLuint32 frameSize;     /* bytes of one frame: channels * bitsPerSample / 8 */
} SLDesktopPcmFormat;

#define SL_DESKTOP_SINK_SDL ((SLuint32)0)
#define SL_DESKTOP_SINK_SILENT ((SLuint32)1)
#define SL_DESKTOP_SINK_MANUAL ((SLuint32)2)

typedef struct SLDesktopPlayerInfo_ {
    SLDesktopPcmFormat format;
    SLuint32 sink;          /* SL_DESKTOP_SINK_* */
    SLuint32 playState;     /* SL_PLAYSTATE_* */
    SLuint32 queued;        /* buffers waiting, including the one playing */
    SLuint32 enqueued;      /* buffers accepted by Enqueue since creation */
    SLuint32 completed;     /* buffers played and called back since creation */
    SLuint32 silentBytes;   /* bytes of silence produced while playing with an empty queue */
} SLDesktopPlayerInfo;

SLresult slDesktopSetOutputMode(SLuint32 mode);
/* The most recently realised player that still exists. */
SLresult slDesktopGetNewestPlayer(SLDesktopPlayerInfo* pInfo);
SLresult slDesktopGetPlayerInfo(SLObjectItf player, SLDesktopPlayerInfo* pInfo);
/* Manual output: produces len bytes of the newest manual player exactly as a device would,
 * completing buffers (and calling back) on the calling thread. Returns the bytes written to dst
 * (len, silence included), 0 when there is no such player. */
SLuint32 slDesktopPull(void* dst, SLuint32 len);

/* Called on the sink's thread after every stretch of sound a player produced (silence included):
 * pPcm holds len bytes in `format`, and playedUs is when its first frame reaches the listener, on
 * the machine's monotonic clock in microseconds (the render time plus what the sink holds after
 * it: the audio device's own buffer; 0 for the silent and manual sinks, which consume in real time
 * as they render). Null clears it; once the clearing call returns no call is in flight. */
typedef void (*slDesktopPlayedCallback)(void* pContext, const void* pPcm, SLuint32 len,
                                        const SLDesktopPcmFormat* format, int64_t playedUs);
SLresult slDesktopSetPlayedCallback(slDesktopPlayedCallback callback, void* pContext);
/* The monotonic clock playedUs is given on (microseconds). */
int64_t slDesktopNowUs(void);

#ifdef __cplusplus
}
#endif

#endif
