/*
 * Rewrites the live fields of a caller's arena from one parsed message and reports through the
 * return value how far the message reached. The arena's own fields come first, because the queue
 * entries and fighters copy the game id, and the entries the status too, from the record just
 * filled. Queue and fighters are zeroed before they are filled, so nobody from an earlier, longer
 * list stays behind. The battle's phase is not stored; it only helps to choose the outcome.
 */
#include "ArenaSnapshot.h"

#include <algorithm>
#include <cstring>

#include "JsonRead.h"

namespace account {

namespace {

constexpr int kFighters = 2;

void ReadFighter(const JsonValue* p, int32_t gameId, user_t* out) {
    out->state = ReadInt(p, "status");
    out->accountid = ReadInt(p, "account_id");
    ReadText(p, "account_name", out->accountname);
    ReadText(p, "account_name", out->nickname);
    ReadText(p, "avatar", out->avatarurl);
    out->gameid = gameId;
    out->rank = ReadInt(p, "rank");
    out->totalwins = ReadInt(p, "total_wins");
    out->supportcount = ReadInt(p, "support");
    out->curcombo = ReadInt(p, "cur_combo_num");
}

}  // namespace

SnapshotOutcome ApplyArenaSnapshot(const rapidjson::Value& root, bool isUpdate, int32_t userId, arena_t* arena) {
    const JsonValue* outer = ObjectMember(&root, "arena");
    if (!outer || !arena) return SnapshotOutcome::Ignored;

    // When the inner object is missing, info is null and the readers yield 0 and empty text, so
    // old values are overwritten, not kept.
    const JsonValue* info = ObjectMember(outer, "arena");
    arena->status = ReadInt(info, "status");
    ReadText(info, "fluent_live_url", arena->fluentliveurl);
    ReadText(info, "live_url", arena->liveurl);
    ReadText(info, "hd_live_url", arena->hdliveurl);
    ReadText(info, "gs_ip", arena->gsip);
    arena->bitrate = ReadInt(info, "bitrate");
    arena->gameid = ReadInt(info, "game_id");
    arena->gsport = ReadInt(info, "gs_port");

    std::memset(arena->queue, 0, sizeof arena->queue);
    if (const JsonValue* queue = ArrayMember(outer, "queue")) {
        const rapidjson::SizeType count = std::min<rapidjson::SizeType>(queue->Size(), kArenaPlayers);
        for (rapidjson::SizeType i = 0; i < count; ++i) {
            const JsonValue* q = &(*queue)[i];
            user_t& entry = arena->queue[i];
            const JsonValue* id = Member(q, "account_id");
            // ReadInt alone would turn a missing id into 0; this test keeps that case apart as -1.
            entry.accountid = (id && !id->IsNull()) ? ReadInt(q, "account_id") : -1;
            ReadText(q, "account_name", entry.accountname);
            ReadText(q, "account_name", entry.nickname);
            ReadText(q, "avatar", entry.avatarurl);
            entry.gameid = arena->gameid;
            // The message's arena id is not read, so the record must already hold it.
            entry.arenaid = arena->arenaid;
            entry.state = arena->status;
        }
    }

    std::memset(arena->players, 0, sizeof arena->players);
    const JsonValue* battle = Member(outer, "battle");
    if (!battle) return SnapshotOutcome::NoBattle;
    arena->battleid = ReadInt(battle, "id");
    const JsonValue* players = ArrayMember(battle, "player");
    // With one element in "player", present is 1: slot 0 is filled, while slot 1 stays zeroed
    // except for state -1.
    const rapidjson::SizeType present = players ? std::min<rapidjson::SizeType>(players->Size(), kFighters) : 0;
    bool userFights = false;
    for (int i = 0; i < kFighters; ++i) {
        arena->players[i].state = -1;
        if (static_cast<rapidjson::SizeType>(i) >= present) continue;
        ReadFighter(&(*players)[i], arena->gameid, &arena->players[i]);
        // A fighter without an id reads as 0, so a user id of 0 must not match.
        if (userId > 0 && arena->players[i].accountid == userId) userFights = true;
    }

    int32_t phase = -1;
    // The strict read matters because ReadInt would report a missing phase as 0 and so announce a
    // start.
    if (isUpdate && userFights && ReadStrictInt(battle, "phase", &phase) && phase == 0)
        return SnapshotOutcome::BattleStart;
    return SnapshotOutcome::Battle;
}

}  // namespace account
