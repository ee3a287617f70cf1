/* The OpenSL ES subset the audio output uses, implemented on SDL audio by the desktop platform.
 * Same shape as on the device: objects are created by the engine, realised, and asked for
 * interfaces; every interface is a pointer to a pointer to a table of functions whose first
 * argument is the interface itself: (*itf)->Method(itf, ...). Only what the player needs exists. */
#ifndef ARENA_SLES_OPENSLES_H
#define ARENA_SLES_OPENSLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t SLuint8;
typedef int16_t SLint16;
typedef uint16_t SLuint16;
typedef int32_t SLint32;
typedef uint32_t SLuint32;
typedef SLuint32 SLboolean;
typedef SLuint32 SLresult;
typedef SLint16 SLmillibel;
typedef SLuint32 SLmilliHertz;

#define SL_BOOLEAN_FALSE ((SLboolean)0x00000000)
#define SL_BOOLEAN_TRUE ((SLboolean)0x00000001)

#define SL_RESULT_SUCCESS ((SLresult)0x00000000)
#define SL_RESULT_PRECONDITIONS_VIOLATED ((SLresult)0x00000001)
#define SL_RESULT_PARAMETER_INVALID ((SLresult)0x00000002)
#define SL_RESULT_MEMORY_FAILURE ((SLresult)0x00000003)
#define SL_RESULT_RESOURCE_ERROR ((SLresult)0x00000004)
#define SL_RESULT_BUFFER_INSUFFICIENT ((SLresult)0x00000007)
#define SL_RESULT_CONTENT_UNSUPPORTED ((SLresult)0x00000009)
#define SL_RESULT_FEATURE_UNSUPPORTED ((SLresult)0x0000000C)
#define SL_RESULT_INTERNAL_ERROR ((SLresult)0x0000000D)

/* Interface identifiers: compared by address. */
struct SLInterfaceID_ {
    const char* name;
};
typedef const struct SLInterfaceID_* SLInterfaceID;

extern const SLInterfaceID SL_IID_NULL;
extern const SLInterfaceID SL_IID_OBJECT;
extern const SLInterfaceID SL_IID_ENGINE;
extern const SLInterfaceID SL_IID_PLAY;
extern const SLInterfaceID SL_IID_VOLUME;
extern const SLInterfaceID SL_IID_EFFECTSEND;
extern const SLInterfaceID SL_IID_ENVIRONMENTALREVERB;

/* ---- Objects ---- */

#define SL_OBJECT_STATE_UNREALIZED ((SLuint32)0x00000001)
#define SL_OBJECT_STATE_REALIZED ((SLuint32)0x00000002)

struct SLObjectItf_;
typedef const struct SLObjectItf_* const* SLObjectItf;

struct SLObjectItf_ {
    /* Acquires the object's resources (for a player: its output). Only synchronous realisation
     * is offered: async must be SL_BOOLEAN_FALSE. */
    SLresult (*Realize)(SLObjectItf self, SLboolean async);
    SLresult (*GetState)(SLObjectItf self, SLuint32* pState);
    /* Writes the interface into *(itf type*)pInterface; the object must be realised and the
     * interface must be one the object was created with (or one it always has). */
    SLresult (*GetInterface)(SLObjectItf self, const SLInterfaceID iid, void* pInterface);
    /* Releases everything. For a player this returns only after its last callback has returned,
     * so the callback context may be freed right after. */
    void (*Destroy)(SLObjectItf self);
};

/* ---- Data locators and formats ---- */

#define SL_DATALOCATOR_OUTPUTMIX ((SLuint32)0x00000004)
#define SL_DATAFORMAT_PCM ((SLuint32)0x00000002)

#define SL_PCMSAMPLEFORMAT_FIXED_8 ((SLuint16)0x0008)
#define SL_PCMSAMPLEFORMAT_FIXED_16 ((SLuint16)0x0010)

#define SL_SPEAKER_FRONT_LEFT ((SLuint32)0x00000001)
#define SL_SPEAKER_FRONT_RIGHT ((SLuint32)0x00000002)
#define SL_SPEAKER_FRONT_CENTER ((SLuint32)0x00000004)

#define SL_BYTEORDER_BIGENDIAN ((SLuint32)0x00000001)
#define SL_BYTEORDER_LITTLEENDIAN ((SLuint32)0x00000002)

/* Sampling rates are in milliHertz. */
#define SL_SAMPLINGRATE_8 ((SLuint32)8000000)
#define SL_SAMPLINGRATE_11_025 ((SLuint32)11025000)
#define SL_SAMPLINGRATE_16 ((SLuint32)16000000)
#define SL_SAMPLINGRATE_22_05 ((SLuint32)22050000)
#define SL_SAMPLINGRATE_24 ((SLuint32)24000000)
#define SL_SAMPLINGRATE_32 ((SLuint32)32000000)
#define SL_SAMPLINGRATE_44_1 ((SLuint32)44100000)
#define SL_SAMPLINGRATE_48 ((SLuint32)48000000)

typedef struct SLDataFormat_PCM_ {
    SLuint32 formatType; /* SL_DATAFORMAT_PCM */
    SLuint32 numChannels;
    SLuint32 samplesPerSec; /* milliHertz */
    SLuint32 bitsPerSample;
    SLuint32 containerSize;
    SLuint32 channelMask;
    SLuint32 endianness;
} SLDataFormat_PCM;

typedef struct SLDataLocator_OutputMix_ {
    SLuint32 locatorType; /* SL_DATALOCATOR_OUTPUTMIX */
    SLObjectItf outputMix;
} SLDataLocator_OutputMix;

typedef struct SLDataSource_ {
    void* pLocator;
    void* pFormat;
} SLDataSource;

typedef struct SLDataSink_ {
    void* pLocator;
    void* pFormat;
} SLDataSink;

typedef struct SLEngineOption_ {
    SLuint32 feature;
    SLuint32 data;
} SLEngineOption;

/* ---- Engine ---- */

struct SLEngineItf_;
typedef const struct SLEngineItf_* const* SLEngineItf;

struct SLEngineItf_ {
    /* A player whose source is a buffer queue with PCM and whose sink is a realised output mix. */
    SLresult (*CreateAudioPlayer)(SLEngineItf self, SLObjectItf* pPlayer, SLDataSource* pAudioSrc,
                                  SLDataSink* pAudioSnk, SLuint32 numInterfaces,
                                  const SLInterfaceID* pInterfaceIds,
                                  const SLboolean* pInterfaceRequired);
    SLresult (*CreateOutputMix)(SLEngineItf self, SLObjectItf* pMix, SLuint32 numInterfaces,
                                const SLInterfaceID* pInterfaceIds,
                                const SLboolean* pInterfaceRequired);
};

/* Requesting an interface the object does not have fails the creation when it is required and
 * is ignored when it is optional. */
SLresult slCreateEngine(SLObjectItf* pEngine, SLuint32 numOptions,
                        const SLEngineOption* pEngineOptions, SLuint32 numInterfaces,
                        const SLInterfaceID* pInterfaceIds, const SLboolean* pInterfaceRequired);

/* ---- Play ---- */

#define SL_PLAYSTATE_STOPPED ((SLuint32)0x00000001)
#define SL_PLAYSTATE_PAUSED ((SLuint32)0x00000002)
#define SL_PLAYSTATE_PLAYING ((SLuint32)0x00000003)

struct SLPlayItf_;
typedef const struct SLPlayItf_* const* SLPlayItf;

struct SLPlayItf_ {
    /* PLAYING lets the output consume queued buffers; PAUSED holds them; STOPPED holds and drops
     * the queued buffers without completing them. Returns once the output has taken the change. */
    SLresult (*SetPlayState)(SLPlayItf self, SLuint32 state);
    SLresult (*GetPlayState)(SLPlayItf self, SLuint32* pState);
};

/* ---- Volume ---- */

struct SLVolumeItf_;
typedef const struct SLVolumeItf_* const* SLVolumeItf;

struct SLVolumeItf_ {
    /* Attenuation in millibels, 0 (full) down to -9600; applied to the output. */
    SLresult (*SetVolumeLevel)(SLVolumeItf self, SLmillibel level);
    SLresult (*GetVolumeLevel)(SLVolumeItf self, SLmillibel* pLevel);
};

/* ---- Effect send ---- */

struct SLEffectSendItf_;
typedef const struct SLEffectSendItf_* const* SLEffectSendItf;

struct SLEffectSendItf_ {
    /* The desktop output mix has no auxiliary effects: always reports "not enabled". */
    SLresult (*IsEnabled)(SLEffectSendItf self, const void* pAuxEffect, SLboolean* pEnable);
};

#ifdef __cplusplus
}
#endif

#endif
