// libFuzzer target: any bytes as a web API reply, through every reader of the account model.
// Nothing may assert, crash, read out of bounds or leave a text without its terminator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "JsonRead.h"
#include "Replies.h"

namespace {

// N is deduced from the field itself, so the scan covers exactly the array's own bytes and a plain
// pointer will not compile. A text that fills all N bytes without a zero traps, which ends the run
// as a crash.
template <size_t N>
void CheckTerminated(const char (&text)[N]) {
    if (std::memchr(text, '\0', N) == nullptr) __builtin_trap();
}

void CheckUser(const user_t& u) {
    CheckTerminated(u.accountname);
    CheckTerminated(u.nickname);
    CheckTerminated(u.avatarurl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy, as the client makes
    rapidjson::Document doc;
    // A body that does not parse ends the input here, so the readers below run only on a parsed
    // document.
    if (!account::ParseJson(doc, body.c_str(), body.size())) return 0;

    account::ReadInt(&doc, "ret");
    account::TextOf(&doc, "msg");
    account::LoginReply login;
    account::ReadLoginReply(doc, &login);
    for (auto& game : account::ReadGameList(doc)) {
        CheckTerminated(game->gamename);
        CheckTerminated(game->gamepicurl);
        CheckTerminated(game->bgpicurl);
    }
    if (const account::JsonValue* arenas = account::ArrayMember(&doc, "arenas")) {
        size_t n = 0;
        // One arena is reused for all the elements, so a read also meets what the previous element
        // left behind. The break below still reaches the delete.
        arena_t* arena = new arena_t();
        for (const account::JsonValue& e : arenas->GetArray()) {
            // The count is compared before it grows, so the elements at 0 to kMaxArenasPerReply -
            // 1 are read and the next one ends the loop.
            if (n++ >= account::kMaxArenasPerReply) break;
            if (account::ReadArena(e, arena)) {
                CheckTerminated(arena->arenaname);
                CheckTerminated(arena->liveurl);
                CheckTerminated(arena->stsip);
            }
            // The region is read and checked even when ReadArena has refused the same element.
            region_t region = account::ReadRegion(e);
            CheckTerminated(region.regionname);
        }
        delete arena;
    }
    const account::JsonValue* totals = account::Member(&doc, "account_total_win");
    for (const char* list : {"total_wins", "max_combo_num"}) {
        if (const account::JsonValue* rows = account::ArrayMember(totals, list)) {
            for (const account::JsonValue& e : rows->GetArray()) {
                user_t row;
                account::ReadRankRow(e, &row);
                // This check has no condition, so the texts must be terminated even when the
                // element is not a proper row.
                CheckUser(row);
            }
        }
    }
    account::ArenaAccount a;
    account::ReadArenaAccount(doc, &a);
    char rules[kRulesSize];
    account::ReadText(account::Member(&doc, "arena_rule"), "arena_rule", rules);
    CheckTerminated(rules);
    const account::JsonValue* ver = account::Member(&doc, "ver");
    // Both versions are read into the same v, current first, so the checks below see whatever the
    // second read leaves over the first.
    version_t v;
    account::ReadVersion(account::Member(ver, "current"), false, &v);
    account::ReadVersion(account::Member(ver, "latest"), true, &v);
    CheckTerminated(v.name);
    CheckTerminated(v.description);
    CheckTerminated(v.url);
    return 0;
}
