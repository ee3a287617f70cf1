// The stream scenes' inputs from the account model: copies of the current arena record and the
// stored settings, read through CUser's getters (each takes the model's lock).
#include <cstring>

#include "ArenaLiveScene.h"
#include "Records.h"
#include "User.h"

bool CArenaLiveScene::ReadLiveUrl(std::string* url) {
    arena_t arena;
    if (!url || !CUser::GetInstance()->GetUserArenaInfo(&arena)) return false;
    // Only the normal live URL is played; the record's fluent and HD URLs are not used.
    url->assign(arena.liveurl, strnlen(arena.liveurl, sizeof arena.liveurl));
    return true;
}

int CArenaLiveScene::ReadDecoderSetting() { return CUser::GetInstance()->GetDecoderType(); }
