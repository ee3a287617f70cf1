// libFuzzer target: an arena message of the live server (first byte: bit 0 an update rather than a
// snapshot, bits 1-2 which user id the model has; the rest: the JSON) applied to an arena record
// that already holds catalogue data. Checked: the catalogue fields stay as they were, every text
// is terminated, entries beyond what the message holds are empty, fighters the message does not
// name are hidden, and "battle start" is claimed only as the rules allow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ArenaSnapshot.h"
#include "Check.h"
#include "JsonRead.h"

namespace {

using fuzz::Check;

// Taking the array by reference gives N as the field's declared size, so the search stays inside
// the field even when no terminator is there.
template <size_t N>
void CheckText(const char (&text)[N]) {
    Check(std::memchr(text, '\0', N) != nullptr);
}

void CheckUser(const user_t& u) {
    CheckText(u.accountname);
    CheckText(u.nickname);
    CheckText(u.avatarurl);
}

// Compares raw bytes, padding included, so an entry passes only if its whole storage was cleared,
// not just its members.
bool IsZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// The fill byte is non-zero, so a live text left unwritten has no terminator and an entry left
// uncleared fails IsZero. The memset must come first, as the catalogue values are written over it.
void FillCatalogue(arena_t* a) {
    std::memset(a, 0x5a, sizeof *a);  // live fields are overwritten; the rest must survive
    a->arenaid = 7;
    a->regionid = 3;
    std::strcpy(a->arenaname, "arena");
    std::strcpy(a->arenapicurl, "http://pic");
    std::strcpy(a->rules, "rules");
    std::strcpy(a->opentime, "10:00");
    std::strcpy(a->closetime, "22:00");
    std::strcpy(a->nettestip, "10.0.0.1");
    std::strcpy(a->stsip, "10.0.0.2");
    a->minskilllevel = 1;
    a->coin = 2;
    a->maxnumber = 3;
    a->nettestport = 4;
    a->hot = 5;
    a->ping = 6;
    a->kbps = 7;
    a->createtime = 8;
}

// Goes field by field because the live fields may differ by now. strcmp relies on the terminators
// FillCatalogue wrote; a catalogue field added there needs a line here too, or a change to it goes
// unnoticed.
bool SameCatalogue(const arena_t& a, const arena_t& b) {
    return a.arenaid == b.arenaid && a.regionid == b.regionid && !std::strcmp(a.arenaname, b.arenaname) &&
           !std::strcmp(a.arenapicurl, b.arenapicurl) && !std::strcmp(a.rules, b.rules) &&
           !std::strcmp(a.opentime, b.opentime) && !std::strcmp(a.closetime, b.closetime) &&
           !std::strcmp(a.nettestip, b.nettestip) && !std::strcmp(a.stsip, b.stsip) &&
           a.minskilllevel == b.minskilllevel && a.coin == b.coin && a.maxnumber == b.maxnumber &&
           a.nettestport == b.nettestport && a.hot == b.hot && a.ping == b.ping && a.kbps == b.kbps &&
           a.createtime == b.createtime;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool isUpdate = data[0] & 1;
    // For example, a first byte of 5 (binary 101) means an update, and (5 >> 1) & 3 = 2 picks user
    // id 42.
    static const int32_t kUsers[] = {-1, 0, 42, 7};
    const int32_t userId = kUsers[(data[0] >> 1) & 3];
    const std::string json(reinterpret_cast<const char*>(data + 1), size - 1);
    rapidjson::Document doc;
    // Input that does not parse ends here, before the records are allocated, so this return has
    // nothing to free.
    if (!account::ParseJson(doc, json.c_str(), json.size())) return 0;

    arena_t* arena = new arena_t();
    arena_t* before = new arena_t();
    FillCatalogue(arena);
    // A bytewise copy carries the padding along, which the memcmp for an ignored message depends
    // on.
    std::memcpy(before, arena, sizeof *arena);
    const account::SnapshotOutcome outcome = account::ApplyArenaSnapshot(doc, isUpdate, userId, arena);
    Check(SameCatalogue(*arena, *before));
    if (outcome == account::SnapshotOutcome::Ignored) {
        Check(std::memcmp(arena, before, sizeof *arena) == 0);
    } else {
        CheckText(arena->gsip);
        CheckText(arena->fluentliveurl);
        CheckText(arena->liveurl);
        CheckText(arena->hdliveurl);
        const account::JsonValue* outer = account::ObjectMember(&doc, "arena");
        const account::JsonValue* queue = account::ArrayMember(outer, "queue");
        // A missing queue counts as 0, so every entry must then be zero; a longer one is capped at
        // the record's capacity.
        const size_t queued = queue ? std::min<size_t>(queue->Size(), kArenaPlayers) : 0;
        for (size_t i = 0; i < kArenaPlayers; ++i) {
            CheckUser(arena->queue[i]);
            if (i >= queued) Check(IsZero(&arena->queue[i], sizeof arena->queue[i]));
        }
        // Only slots 0 and 1 can hold fighters; the rest must be zero with or without a battle.
        for (size_t i = 2; i < kArenaPlayers; ++i) Check(IsZero(&arena->players[i], sizeof arena->players[i]));
        const account::JsonValue* battle = account::Member(outer, "battle");
        if (outcome == account::SnapshotOutcome::NoBattle) {
            Check(battle == nullptr);
            for (const user_t& p : arena->players) Check(IsZero(&p, sizeof p));
        } else {
            Check(battle != nullptr);
            const account::JsonValue* players = account::ArrayMember(battle, "player");
            // With one player named, present is 1 and slot 1 must be hidden: state -1 and account
            // id 0. Without a battle the same slot is all zero instead, state included.
            const size_t present = players ? std::min<size_t>(players->Size(), 2) : 0;
            bool userFights = false;
            for (size_t i = 0; i < 2; ++i) {
                CheckUser(arena->players[i]);
                if (i >= present) Check(arena->players[i].state == -1 && arena->players[i].accountid == 0);
                // User ids -1 and 0 never count as fighting, even if a slot holds the same number.
                if (i < present && userId > 0 && arena->players[i].accountid == userId) userFights = true;
            }
            // Checked one way only: an update in which the user fights may still report another
            // outcome.
            if (outcome == account::SnapshotOutcome::BattleStart) Check(isUpdate && userFights);
        }
    }
    delete arena;
    delete before;
    return 0;
}
