#include "Replies.h"

#include <cstring>

namespace account {

bool ReadLoginReply(const JsonValue& doc, LoginReply* out) {
    const JsonValue* device = Member(&doc, "device");
    const JsonValue* account = Member(&doc, "account");
    // Filled locally and moved out at the end, so a rejected reply leaves *out untouched.
    LoginReply r;
    if (!ReadStrictInt(account, "id", &r.userId)) return false;
    r.nickname = TextOf(account, "nickname");
    r.loginToken = TextOf(device, "login_token");
    r.avatarUrl = TextOf(account, "avatar");
    r.email = TextOf(account, "email");
    r.phone = TextOf(account, "phone");
    // The flag separates a missing or malformed balance from a real 0; in the first case the
    // number keeps its default.
    r.hasGiftCoin = ReadStrictInt(account, "gift_coin", &r.giftCoin);
    r.hasBoughtCoin = ReadStrictInt(account, "bought_coin", &r.boughtCoin);
    r.level = ReadInt(account, "level");
    r.exp = ReadInt(account, "exp");
    r.currLevelExp = ReadInt(account, "curr_lvl_exp");
    r.nextLevelExp = ReadInt(account, "next_lvl_exp");
    // device may be null here; the lookup then gives null, and the host reads empty and the port
    // 0.
    const JsonValue* als = Member(device, "als");
    r.alsHost = TextOf(als, "host");
    r.alsPort = ReadInt(als, "port");
    *out = std::move(r);
    return true;
}

std::vector<std::unique_ptr<game_t>> ReadGameList(const JsonValue& doc) {
    std::vector<std::unique_ptr<game_t>> games;
    const JsonValue* list = ArrayMember(&doc, "games");
    if (!list) return games;
    size_t count = 0;
    for (const JsonValue& element : list->GetArray()) {
        if (count++ >= kMaxGamesPerReply) break;
        if (!element.IsObject()) continue;
        std::unique_ptr<game_t> game(new game_t);  // zero-filled, untouched pages unmapped
        game->gameid = ReadInt(&element, "game_id");
        game->gamestatus = ReadInt(&element, "game_status");
        ReadText(&element, "game_name", game->gamename);
        ReadText(&element, "game_pic", game->gamepicurl);
        ReadText(&element, "bg_pic", game->bgpicurl);
        games.push_back(std::move(game));
    }
    return games;
}

// The record is cleared before the kind is checked, so on false the caller holds a zeroed arena
// and not its previous contents.
bool ReadArena(const JsonValue& e, arena_t* out) {
    std::memset(out, 0, sizeof *out);
    if (!e.IsObject()) return false;
    out->arenaid = ReadInt(&e, "id");
    out->gameid = ReadInt(&e, "game_id");
    out->regionid = ReadInt(&e, "region_id");
    ReadText(&e, "arena_name", out->arenaname);
    ReadText(&e, "arena_pic", out->arenapicurl);
    out->minskilllevel = ReadInt(&e, "min_skill_level");
    out->coin = ReadInt(&e, "coin");
    out->maxnumber = ReadInt(&e, "max_number");
    ReadText(&e, "fluent_live_url", out->fluentliveurl);
    ReadText(&e, "live_url", out->liveurl);
    ReadText(&e, "hd_live_url", out->hdliveurl);
    ReadText(&e, "open_time", out->opentime);
    ReadText(&e, "close_time", out->closetime);
    ReadText(&e, "nettest_ip", out->nettestip);
    out->nettestport = ReadInt(&e, "nettest_port");
    out->status = ReadInt(&e, "status");
    out->hot = ReadInt(&e, "hot");
    const JsonValue* nettest = Member(&e, "nettest");
    // "stsip" decides for the whole group: without it ping, kbps and createtime stay 0 even if the
    // reply carries them.
    if (Member(nettest, "stsip")) {
        ReadText(nettest, "stsip", out->stsip);
        out->ping = ReadInt(nettest, "ping");
        out->kbps = ReadInt(nettest, "kbps");
        out->createtime = ReadInt(nettest, "create_time");
    }
    return true;
}

region_t ReadRegion(const JsonValue& e) {
    region_t region;
    std::memset(&region, 0, sizeof region);
    region.regionid = ReadInt(&e, "region_id");
    ReadText(&e, "region_name", region.regionname);
    return region;
}

bool ReadRankRow(const JsonValue& e, user_t* out) {
    std::memset(out, 0, sizeof *out);
    if (!e.IsObject()) return false;
    out->accountid = ReadInt(&e, "account_id");
    ReadText(&e, "account_name", out->accountname);
    ReadText(&e, "account_name", out->nickname);
    ReadText(&e, "avatar", out->avatarurl);  // when the server sends one: the champion's head
    out->totalwins = ReadInt(&e, "total_wins");
    out->maxcombo = ReadInt(&e, "max_combo_num");
    return true;
}

bool ReadArenaAccount(const JsonValue& doc, ArenaAccount* out) {
    const JsonValue* a = ObjectMember(&doc, "arena_account");
    if (!a) return false;
    out->nickname = TextOf(a, "nickname");
    out->avatarUrl = TextOf(a, "avatar");
    out->skillLevel = ReadInt(a, "skill_level");
    out->totalWins = ReadInt(a, "total_wins");
    out->maxCombo = ReadInt(a, "max_combo_num");
    out->todayCombo = ReadInt(a, "today_combo_num");
    return true;
}

void ReadVersion(const JsonValue* obj, bool readNumber, version_t* out) {
    std::memset(out, 0, sizeof *out);
    // When the number is not read, version stays 0 until the caller sets it, which must happen
    // after this call because of the memset above.
    if (readNumber) out->version = ReadInt64(obj, "ver");
    ReadText(obj, "name", out->name);
    ReadText(obj, "desc", out->description);
    ReadText(obj, "url", out->url);
    // Both the number 2 and the text "2" count; 1, 3 or a missing member do not.
    out->mandatory = ReadInt(obj, "force_update") == 2;
}

}  // namespace account
