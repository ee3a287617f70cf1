// The live part of an arena record, rewritten from one arena message of the live server (a
// snapshot, or an update during a battle). The message is untrusted JSON: every member is
// type-checked before it is read (JsonRead.h).
//
//   {"arena": {"arena":  {"status", "fluent_live_url", "live_url", "hd_live_url", "gs_ip", "bitrate",
//                         "game_id", "gs_port"},
//              "queue":  [{"account_id", "account_name", "avatar"} ...],        at most 24 kept
//              "battle": {"id", "phase", "player": [{"status", "account_id", "account_name", "avatar",
//                                                    "rank", "total_wins", "support",
//                                                    "cur_combo_num"} ...]}}}   at most 2 read
#pragma once

#include <cstdint>

#include <rapidjson/document.h>

#include "Records.h"

namespace account {

enum class SnapshotOutcome {
    Ignored,      // no "arena" object: nothing was written
    NoBattle,     // arena fields and queue written, fighters cleared; nothing to announce
    Battle,       // everything written: announce "arenainfo_update"
    BattleStart,  // likewise, and the user is a fighter of a battle in phase 0: "battle_start" first
};

// Writes the arena's live fields, its queue and its two fighters. A queue entry without
// "account_id" (or with null) gets account id -1; fighters start with state -1. BattleStart only
// for an update (isUpdate), a user id above 0 that equals the account id of a fighter present in
// "player", and a "phase" that reads as the integer 0.
SnapshotOutcome ApplyArenaSnapshot(const rapidjson::Value& root, bool isUpdate, int32_t userId, arena_t* arena);

}  // namespace account
