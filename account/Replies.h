// The web API's reply contents, read into records. Pure functions over a parsed reply: the account
// model applies the results under its lock, and the fuzzer drives them with arbitrary documents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JsonRead.h"
#include "Records.h"

namespace account {

// A reply's "ret" when the web API does not know the request's login token (the server forgot
// the login, e.g. after a restart).
constexpr int kRetTokenUnknown = 401;

// What an accepted login reply tells about the account and the live server.
struct LoginReply {
    int32_t userId = -1;
    std::string nickname;  // also the account name
    std::string loginToken;
    std::string avatarUrl, email, phone;
    bool hasGiftCoin = false;
    int32_t giftCoin = 0;
    bool hasBoughtCoin = false;
    int32_t boughtCoin = 0;
    int32_t level = 0, exp = 0, currLevelExp = 0, nextLevelExp = 0;
    std::string alsHost;
    int32_t alsPort = 0;
};

// False when the account id ("account" "id") is neither an integer nor decimal text.
bool ReadLoginReply(const JsonValue& doc, LoginReply* out);

// Game elements beyond this many in one reply are dropped: each game is a large record (arena
// slots and rankings), so an unbounded list could exhaust memory from a small reply.
constexpr size_t kMaxGamesPerReply = 64;
// The games of a game list reply ("games"), in reply order, from its first kMaxGamesPerReply
// elements; non-object elements are skipped.
std::vector<std::unique_ptr<game_t>> ReadGameList(const JsonValue& doc);

// Arena elements beyond this many in one reply are dropped.
constexpr size_t kMaxArenasPerReply = 64;
// The catalogue fields of one "arenas" element into a zero-filled arena; false when the element
// is not an object.
bool ReadArena(const JsonValue& element, arena_t* out);
// One "arenas" element's region (id, "region_name").
region_t ReadRegion(const JsonValue& element);

// One ranking row into a zero-filled user_t; false when the element is not an object.
bool ReadRankRow(const JsonValue& element, user_t* out);

// "arena_account" of a user info reply; false (and `out` untouched) when it is no object.
struct ArenaAccount {
    std::string nickname, avatarUrl;
    int32_t skillLevel = 0, totalWins = 0, maxCombo = 0, todayCombo = 0;
};
bool ReadArenaAccount(const JsonValue& doc, ArenaAccount* out);

// A version object of the update reply ("ver" "current" / "latest") into a zero-filled record.
// The version number is read only when readNumber is set (the current one comes from the build).
void ReadVersion(const JsonValue* obj, bool readNumber, version_t* out);

}  // namespace account
