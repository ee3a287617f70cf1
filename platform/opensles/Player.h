// The buffer-queue audio player: a fixed ring of queued PCM buffers that its sink consumes in
// order, calling the application back on the sink's thread for every finished buffer.
#pragma once

#include <SDL.h>
#include <SLES/OpenSLES_Android.h>
#include <SLES/OpenSLES_Desktop.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "SLObject.h"

namespace sles {

class Engine;

class Player : public Object {
public:
    static SLresult create(Engine* engine, SLObjectItf* pPlayer, SLDataSource* src, SLDataSink* sink,
                           SLuint32 numInterfaces, const SLInterfaceID* ids, const SLboolean* required);
    ~Player() override;

    // Fills len bytes of dst as the output device would: queued buffers in order (completing and
    // calling back each one as it runs out), silence when paused or starved. Sink thread only.
    // The played callback (OpenSLES_Desktop.h) is told of every stretch rendered.
    void render(uint8_t* dst, uint32_t len);
    void info(SLDesktopPlayerInfo* out);
    SLuint32 sinkKind() const { return m_sinkKind; }

private:
    struct Entry {
        const uint8_t* data;
        SLuint32 size;
    };

    Player(Engine* engine, const SLDesktopPcmFormat& format, SLuint32 numBuffers, bool hasQueue,
           bool hasEffectSend);
    SLresult onRealize() override;
    void renderQueued(uint8_t* dst, uint32_t len);
    SLresult onGetInterface(SLInterfaceID iid, void* out) override;

    // Sinks (Sinks.cpp). openSink runs at Realize, closeSink before destruction; after closeSink
    // returns, render is not running and will not run again.
    void openSink();
    void closeSink();
    void silentSinkLoop();
    static void SDLCALL sdlCallback(void* userdata, Uint8* stream, int len);

    static SLresult SetPlayState(SLPlayItf self, SLuint32 state);
    static SLresult GetPlayState(SLPlayItf self, SLuint32* pState);
    static SLresult Enqueue(SLAndroidSimpleBufferQueueItf self, const void* pBuffer, SLuint32 size);
    static SLresult Clear(SLAndroidSimpleBufferQueueItf self);
    static SLresult GetQueueState(SLAndroidSimpleBufferQueueItf self,
                                  SLAndroidSimpleBufferQueueState* pState);
    static SLresult RegisterCallback(SLAndroidSimpleBufferQueueItf self,
                                     slAndroidSimpleBufferQueueCallback callback, void* pContext);
    static SLresult SetVolumeLevel(SLVolumeItf self, SLmillibel level);
    static SLresult GetVolumeLevel(SLVolumeItf self, SLmillibel* pLevel);
    static SLresult IsEnabled(SLEffectSendItf self, const void* pAuxEffect, SLboolean* pEnable);
    static const SLPlayItf_ kPlayTable;
    static const SLAndroidSimpleBufferQueueItf_ kQueueTable;
    static const SLVolumeItf_ kVolumeTable;
    static const SLEffectSendItf_ kEffectSendTable;

    Engine* m_engine;
    const SLDesktopPcmFormat m_format;
    const SLuint32 m_numBuffers;
    const bool m_hasQueue, m_hasEffectSend;  // interfaces asked for at creation
    Slot m_playSlot, m_queueSlot, m_volumeSlot, m_effectSendSlot;

    std::mutex m_mutex;  // guards every member down to m_silentBytes
    std::vector<Entry> m_ring;  // m_numBuffers entries, allocated at creation
    SLuint32 m_head = 0, m_count = 0, m_offset = 0;  // oldest entry, entries queued, bytes of it played
    SLuint32 m_playState = SL_PLAYSTATE_STOPPED;
    SLmillibel m_level = 0;
    slAndroidSimpleBufferQueueCallback m_callback = nullptr;
    void* m_context = nullptr;
    SLuint32 m_enqueued = 0, m_completed = 0, m_index = 0, m_silentBytes = 0;

    // Sink: fixed at Realize, engine thread only.
    SLuint32 m_sinkKind = SL_DESKTOP_SINK_MANUAL;
    SDL_AudioDeviceID m_device = 0;
    int64_t m_sinkLatencyUs = 0;  // what the sink holds after a render before it is heard
    std::thread m_silentThread;
    std::mutex m_silentMutex;  // guards m_silentStop
    std::condition_variable m_silentWake;
    bool m_silentStop = false;
};

// Every realised player, newest last (Desktop.cpp).
void registerPlayer(Player* player);
void unregisterPlayer(Player* player);
// The monotonic clock in microseconds, and the played callback's call (Desktop.cpp).
int64_t nowUs();
void notifyPlayed(const uint8_t* pcm, uint32_t len, const SLDesktopPcmFormat& format, int64_t playedUs);

}  // namespace sles
