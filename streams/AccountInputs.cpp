// The stream scenes' inputs from the account model: copies of the current arena record and the
// stored settings, read through CUser's getters (each takes the model's lock).
#include <cstring>

#include "ArenaBattleScene.h"
#include "ArenaLiveScene.h"
#include "DeviceFacts.h"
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

bool CArenaBattleScene::ReadSessionInputs(streams::GameSessionInputs* in) {
    if (!in) return false;
    CUser* user = CUser::GetInstance();
    arena_t arena;
    char deviceId[128], loginToken[128];
    if (!user->GetUserArenaInfo(&arena) || !user->GetDeviceUuid(deviceId) || !user->GetLoginToken(loginToken))
        return false;
    in->gsIp.assign(arena.gsip, strnlen(arena.gsip, sizeof arena.gsip));
    in->gsPort = arena.gsport;
    in->bitrate = arena.bitrate;
    in->gameId = arena.gameid;
    in->battleId = arena.battleid;
    in->userId = user->GetUserId();
    in->slot = -1;
    for (int i = 0; i < 2; ++i)
        if (in->userId > 0 && arena.players[i].accountid == in->userId) in->slot = i;
    in->nickname = user->GetUserNickName();
    in->deviceId.assign(deviceId, strnlen(deviceId, sizeof deviceId));
    in->loginToken.assign(loginToken, strnlen(loginToken, sizeof loginToken));
    in->protocol = user->GetProtocolType();
    in->clientType.assign(g_clienttype, strnlen(g_clienttype, sizeof g_clienttype));
    return true;
}

int CArenaBattleScene::ReadDecoderSetting() { return CUser::GetInstance()->GetDecoderType(); }
