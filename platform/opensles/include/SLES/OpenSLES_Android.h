/* The Android simple buffer queue: the player's source is a queue of PCM buffers filled by the
 * application; the output calls back once for every buffer it has finished with. */
#ifndef ARENA_SLES_OPENSLES_ANDROID_H
#define ARENA_SLES_OPENSLES_ANDROID_H

#include "OpenSLES.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE ((SLuint32)0x800007BD)

typedef struct SLDataLocator_AndroidSimpleBufferQueue_ {
    SLuint32 locatorType; /* SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE */
    SLuint32 numBuffers;  /* most buffers queued at once */
} SLDataLocator_AndroidSimpleBufferQueue;

typedef struct SLAndroidSimpleBufferQueueState_ {
    SLuint32 count; /* buffers queued, including the one playing */
    SLuint32 index; /* buffers completed since creation or the last Clear */
} SLAndroidSimpleBufferQueueState;

extern const SLInterfaceID SL_IID_ANDROIDSIMPLEBUFFERQUEUE;

struct SLAndroidSimpleBufferQueueItf_;
typedef const struct SLAndroidSimpleBufferQueueItf_* const* SLAndroidSimpleBufferQueueItf;

/* Called on the output's own thread when a buffer has been played. It may enqueue again; it must
 * not destroy the player. */
typedef void (*slAndroidSimpleBufferQueueCallback)(SLAndroidSimpleBufferQueueItf caller,
                                                   void* pContext);

struct SLAndroidSimpleBufferQueueItf_ {
    /* Queues size bytes at pBuffer; the memory must stay valid until its callback. Fails with
     * SL_RESULT_BUFFER_INSUFFICIENT when numBuffers are already queued. Never allocates. */
    SLresult (*Enqueue)(SLAndroidSimpleBufferQueueItf self, const void* pBuffer, SLuint32 size);
    /* Drops every queued buffer without calling back. */
    SLresult (*Clear)(SLAndroidSimpleBufferQueueItf self);
    SLresult (*GetState)(SLAndroidSimpleBufferQueueItf self, SLAndroidSimpleBufferQueueState* pState);
    SLresult (*RegisterCallback)(SLAndroidSimpleBufferQueueItf self,
                                 slAndroidSimpleBufferQueueCallback callback, void* pContext);
};

#ifdef __cplusplus
}
#endif

#endif
