// The desktop extensions: a registry of realised players (newest last) for inspection and for
// the manual output that tests drive.
#include <SLES/OpenSLES_Desktop.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "Player.h"

namespace sles {
namespace {
std::mutex g_registryMutex;       // guards g_players; held while a manual pull renders
std::vector<Player*> g_players;   // realised players, newest last
std::mutex g_playedMutex;         // guards the two below; held while the callback runs
slDesktopPlayedCallback g_playedCallback = nullptr;
void* g_playedContext = nullptr;
}  // namespace

// Built on steady_clock, so differences between two values stay valid when the wall clock is
// changed.
int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Holding g_playedMutex through the call means that once slDesktopSetPlayedCallback returns, the
// previous callback is no longer running. The callback must not call that function itself, since
// the mutex is not recursive.
void notifyPlayed(const uint8_t* pcm, uint32_t len, const SLDesktopPcmFormat& format, int64_t playedUs) {
    std::lock_guard<std::mutex> lock(g_playedMutex);
    if (g_playedCallback) g_playedCallback(g_playedContext, pcm, len, &format, playedUs);
}

void registerPlayer(Player* player) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_players.push_back(player);
}

// Blocks while slDesktopPull is rendering, so a player cannot be freed in the middle of a manual
// pull. A player that is not in the list is ignored.
void unregisterPlayer(Player* player) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_players.erase(std::remove(g_players.begin(), g_players.end(), player), g_players.end());
}

}  // namespace sles

using namespace sles;

// The registry lock is held while info copies the data, which keeps the player from being
// unregistered and freed meanwhile.
extern "C" SLresult slDesktopGetNewestPlayer(SLDesktopPlayerInfo* pInfo) {
    if (!pInfo) return SL_RESULT_PARAMETER_INVALID;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (g_players.empty()) return SL_RESULT_PRECONDITIONS_VIOLATED;
    g_players.back()->info(pInfo);
    return SL_RESULT_SUCCESS;
}

// Works on the object directly without the registry lock, so the caller must not destroy the
// player during the call.
extern "C" SLresult slDesktopGetPlayerInfo(SLObjectItf player, SLDesktopPlayerInfo* pInfo) {
    Object* o = Object::fromItf(player);
    if (!o || o->kind() != Kind::Player || !pInfo) return SL_RESULT_PARAMETER_INVALID;
    if (!o->realized()) return SL_RESULT_PRECONDITIONS_VIOLATED;
    static_cast<Player*>(o)->info(pInfo);
    return SL_RESULT_SUCCESS;
}

// Renders from the newest manual player on the caller's thread. Returns len even when the output
// is partly or wholly silence, and 0 when no manual player exists. Buffer callbacks run inside
// this call with the registry locked, so they must not realise or destroy a player.
extern "C" SLuint32 slDesktopPull(void* dst, SLuint32 len) {
    if (!dst || len == 0) return 0;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (auto it = g_players.rbegin(); it != g_players.rend(); ++it) {
        if ((*it)->sinkKind() != SL_DESKTOP_SINK_MANUAL) continue;
        (*it)->render(static_cast<uint8_t*>(dst), len);
        return len;
    }
    return 0;
}

extern "C" SLresult slDesktopSetPlayedCallback(slDesktopPlayedCallback callback, void* pContext) {
    std::lock_guard<std::mutex> lock(g_playedMutex);
    g_playedCallback = callback;
    g_playedContext = callback ? pContext : nullptr;
    return SL_RESULT_SUCCESS;
}

extern "C" int64_t slDesktopNowUs(void) { return nowUs(); }
