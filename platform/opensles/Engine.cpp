/*
 * Implements the engine object behind the C entry points slCreateEngine and
 * slDesktopSetOutputMode. slCreateEngine hands out an unrealised Engine; once realised, its
 * function table creates output mixes and players, each tied to that engine. The table's functions
 * receive an interface pointer and recover the C++ object from it with ownerOf. The output mode is
 * one process-wide atomic that an engine reads at construction, so it must be set before
 * slCreateEngine to affect that engine.
 */
#include "Engine.h"

#include <SDL.h>
#include <SLES/OpenSLES_Android.h>
#include <SLES/OpenSLES_Desktop.h>

#include <atomic>
#include <new>

#include "Player.h"

namespace sles {
namespace {
std::atomic<SLuint32> g_outputMode{SL_DESKTOP_OUTPUT_DEVICE};
}  // namespace

SLuint32 currentOutputMode() { return g_outputMode.load(); }

const SLEngineItf_ Engine::kEngineTable = {&Engine::CreateAudioPlayer, &Engine::CreateOutputMix};

Engine::Engine() : Object(Kind::Engine), m_engineSlot{&kEngineTable, this}, m_mode(currentOutputMode()) {}

Engine::~Engine() {
    // m_sdlAudio is true only after a successful SDL_InitSubSystem, and SDL counts those calls, so
    // this gives back the one reference taken in onRealize.
    if (m_sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SLresult Engine::onRealize() {
    // A machine without a usable audio driver still plays: players then use the silent sink.
    if (m_mode == SL_DESKTOP_OUTPUT_DEVICE) m_sdlAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return SL_RESULT_SUCCESS;
}

SLresult Engine::onGetInterface(SLInterfaceID iid, void* out) {
    if (iid != SL_IID_ENGINE) return SL_RESULT_FEATURE_UNSUPPORTED;
    *static_cast<SLEngineItf*>(out) = interfaceOf<SLEngineItf>(m_engineSlot);
    return SL_RESULT_SUCCESS;
}

SLresult Engine::CreateOutputMix(SLEngineItf self, SLObjectItf* pMix, SLuint32 numInterfaces,
                                 const SLInterfaceID* pInterfaceIds,
                                 const SLboolean* pInterfaceRequired) {
    if (!self || !pMix) return SL_RESULT_PARAMETER_INVALID;
    Engine* engine = ownerOf<Engine>(self);
    // Mixes and players need a realised engine, because only then is it settled whether SDL audio
    // is available.
    if (!engine->realized()) return SL_RESULT_PRECONDITIONS_VIOLATED;
    // The desktop mix offers no effect interfaces: an optional reverb request is simply not met.
    const SLresult r = checkInterfaces(numInterfaces, pInterfaceIds, pInterfaceRequired, nullptr, 0);
    if (r != SL_RESULT_SUCCESS) return r;
    // nothrow turns a failed allocation into a result code; an exception must not cross the C
    // interface.
    OutputMix* mix = new (std::nothrow) OutputMix(engine);
    if (!mix) return SL_RESULT_MEMORY_FAILURE;
    *pMix = mix->self();
    return SL_RESULT_SUCCESS;
}

SLresult Engine::CreateAudioPlayer(SLEngineItf self, SLObjectItf* pPlayer, SLDataSource* pAudioSrc,
                                   SLDataSink* pAudioSnk, SLuint32 numInterfaces,
                                   const SLInterfaceID* pInterfaceIds,
                                   const SLboolean* pInterfaceRequired) {
    if (!self || !pPlayer) return SL_RESULT_PARAMETER_INVALID;
    Engine* engine = ownerOf<Engine>(self);
    if (!engine->realized()) return SL_RESULT_PRECONDITIONS_VIOLATED;
    return Player::create(engine, pPlayer, pAudioSrc, pAudioSnk, numInterfaces, pInterfaceIds,
                          pInterfaceRequired);
}

}  // namespace sles

extern "C" SLresult slCreateEngine(SLObjectItf* pEngine, SLuint32 numOptions,
                                   const SLEngineOption* pEngineOptions, SLuint32 numInterfaces,
                                   const SLInterfaceID* pInterfaceIds,
                                   const SLboolean* pInterfaceRequired) {
    if (!pEngine || (numOptions > 0 && !pEngineOptions)) return SL_RESULT_PARAMETER_INVALID;
    // SL_IID_ENGINE is the one interface offered here, and checkInterfaces judges the request
    // before anything is allocated.
    const SLInterfaceID supported[] = {SL_IID_ENGINE};
    const SLresult r = sles::checkInterfaces(numInterfaces, pInterfaceIds, pInterfaceRequired,
                                             supported, 1);
    if (r != SL_RESULT_SUCCESS) return r;
    sles::Engine* engine = new (std::nothrow) sles::Engine();
    if (!engine) return SL_RESULT_MEMORY_FAILURE;
    *pEngine = engine->self();
    return SL_RESULT_SUCCESS;
}

extern "C" SLresult slDesktopSetOutputMode(SLuint32 mode) {
    if (mode != SL_DESKTOP_OUTPUT_DEVICE && mode != SL_DESKTOP_OUTPUT_MANUAL && mode != SL_DESKTOP_OUTPUT_SILENT)
        return SL_RESULT_PARAMETER_INVALID;
    // Reaches engines created from now on; existing ones keep the mode they copied into m_mode.
    sles::g_outputMode.store(mode);
    return SL_RESULT_SUCCESS;
}
