// The engine object (creates output mixes and players, owns SDL's audio subsystem while it is
// realised) and the output mix (the sink players connect to; the desktop mix has no effects).
#pragma once

#include "SLObject.h"

namespace sles {

class Engine : public Object {
public:
    Engine();
    ~Engine() override;
    // SDL audio came up at Realize; when false, players fall back to the silent sink.
    bool deviceAudio() const { return m_sdlAudio; }
    // The output mode in force when the engine was created (SL_DESKTOP_OUTPUT_*).
    SLuint32 outputMode() const { return m_mode; }

private:
    SLresult onRealize() override;
    SLresult onGetInterface(SLInterfaceID iid, void* out) override;
    static SLresult CreateAudioPlayer(SLEngineItf self, SLObjectItf* pPlayer, SLDataSource* pAudioSrc,
                                      SLDataSink* pAudioSnk, SLuint32 numInterfaces,
                                      const SLInterfaceID* pInterfaceIds,
                                      const SLboolean* pInterfaceRequired);
    static SLresult CreateOutputMix(SLEngineItf self, SLObjectItf* pMix, SLuint32 numInterfaces,
                                    const SLInterfaceID* pInterfaceIds,
                                    const SLboolean* pInterfaceRequired);
    static const SLEngineItf_ kEngineTable;

    Slot m_engineSlot;
    SLuint32 m_mode;
    bool m_sdlAudio = false;  // engine thread only
};

class OutputMix : public Object {
public:
    explicit OutputMix(Engine* engine) : Object(Kind::OutputMix), m_engine(engine) {}
    Engine* engine() const { return m_engine; }

private:
    SLresult onGetInterface(SLInterfaceID, void*) override { return SL_RESULT_FEATURE_UNSUPPORTED; }
    Engine* m_engine;
};

// Output mode chosen through slDesktopSetOutputMode.
SLuint32 currentOutputMode();

}  // namespace sles
