// The World: the web side (login, catalogue, rankings, failure modes, the analytics count).
#include "World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Json.h"
#include "WorldInternal.h"

namespace sim {

// Answers the web side from tables guarded by mu_: accounts, games, arenas, planned failures and
// counters. login finds or creates the account of a device and stores a new token, which
// checkToken later compares with the one presented; both pass over bots. Readers hand out copies,
// so callers can use the results after the lock is gone. setNickname takes the lock twice, to keep
// the text checks outside it.
bool World::login(const std::string& deviceId, bool autoNew, LoginReply* out) {
    std::lock_guard<std::mutex> lock(mu_);
    Account* acc = nullptr;
    for (Account& a : accounts_)
        if (!a.bot && a.deviceId == deviceId) acc = &a;
    out->created = false;
    if (!acc) {
        // A full table turns away new devices only; known ones were found above and still get in.
        if (!autoNew || accounts_.size() >= kMaxAccounts) return false;
        Account a;
        a.id = nextAccountId_++;
        a.deviceId = deviceId;
        a.nickname = makeNickname();
        a.avatar = pictureUrlLocked("avatar/" + std::to_string(a.id % 8) + ".png");
        accounts_.push_back(a);
        // push_back stored a copy, so the token below must go to that element and not to the local
        // account.
        acc = &accounts_.back();
        out->created = true;
    }
    acc->token = newToken();
    out->account = *acc;
    return true;
}

// The first non-bot account with this device id decides, and a differing token ends the search.
// Empty values are refused up front, so an account without a token cannot be matched by an empty
// one. out may be null, and it is filled only on success.
bool World::checkToken(const std::string& deviceId, const std::string& token, Account* out) const {
    if (deviceId.empty() || token.empty()) return false;
    std::lock_guard<std::mutex> lock(mu_);
    for (const Account& a : accounts_) {
        if (!a.bot && a.deviceId == deviceId) {
            if (a.token != token) return false;
            if (out) *out = a;
            return true;
        }
    }
    return false;
}

// Counts characters, not bytes, taking each sequence's length from the high bits of its first
// byte. For the bytes C3 A9, C3 >> 5 is 6, so the length is 2, and A9 >> 6 is 2 as a following
// byte must be: one character. length is written only on success.
bool utf8Length(const std::string& text, size_t* length) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A stray following byte or a sequence cut off by the end fails here, before the loop
        // below could read past the text.
        if (len == 0 || i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += len;
        ++n;
    }
    *length = n;
    return true;
}

bool World::setNickname(int accountId, const std::string& nickname, std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (Account* acc = findAccount(accountId)) {
            // Recorded before the checks, so refused names count too; the stored text is cut to a
            // fixed bound.
            ++acc->nickRequests;
            acc->lastNickRequest = nickname.substr(0, 4 * kMaxNicknameBytes);
        }
    }
    size_t chars = 0;
    bool blank = std::all_of(nickname.begin(), nickname.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (nickname.empty() || blank) {
        *error = "The nickname must not be empty.";
        return false;
    }
    if (!utf8Length(nickname, &chars)) {
        *error = "The nickname is not valid text.";
        return false;
    }
    // Both limits are needed: a character may take up to four bytes, so a name within one limit
    // can break the other.
    if (chars > kMaxNicknameChars || nickname.size() > kMaxNicknameBytes) {
        *error = "The nickname is too long (at most 16 characters).";
        return false;
    }
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, and names
    // with non-ASCII letters would be refused.
    if (std::any_of(nickname.begin(), nickname.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        *error = "The nickname holds characters that are not allowed.";
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Looked up again, since the table may have grown and moved its elements while the lock was
    // free.
    Account* acc = findAccount(accountId);
    if (!acc) {
        *error = "Unknown account.";
        return false;
    }
    acc->nickname = nickname;
    return true;
}

std::vector<Game> World::games() const {
    std::lock_guard<std::mutex> lock(mu_);
    return games_;
}

std::vector<Arena> World::arenas(int gameId) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Arena> out;
    for (const Arena& a : arenas_)
        if (a.gameId == gameId) out.push_back(a);
    return out;
}

bool World::arena(int arenaId, Arena* out) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Arena* a = findArena(arenaId);
    if (!a) return false;
    *out = *a;
    return true;
}

bool World::account(int accountId, Account* out) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Account* a = findAccount(accountId);
    if (!a) return false;
    *out = *a;
    return true;
}

// Gives 0 for an unknown or empty device id, and for one that belongs to a bot.
int World::accountOfDevice(const std::string& deviceId) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const Account& a : accounts_)
        if (!a.bot && !deviceId.empty() && a.deviceId == deviceId) return a.id;
    return 0;
}

// Sorts a copy, so the table keeps its own order. The stable sort leaves accounts with equal
// scores in table order.
std::vector<Account> World::ranking(int /*gameId*/, bool byCombo, size_t limit) const {
    // One fighting game holds every account's record.
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Account> all = accounts_;
    std::stable_sort(all.begin(), all.end(), [byCombo](const Account& x, const Account& y) {
        return byCombo ? x.maxCombo > y.maxCombo : x.totalWins > y.totalWins;
    });
    if (all.size() > limit) all.resize(limit);
    return all;
}

// Hands out the planned failure and uses up one turn. With remaining at 2, two calls return it and
// the second clears the entry; with 0 it stays until setWebFailure replaces it. The copy is taken
// before the countdown, so the last turn still reports the failure.
WebFailure World::takeWebFailure(WebOp op) {
    std::lock_guard<std::mutex> lock(mu_);
    WebFailure& f = webFailures_[static_cast<size_t>(op)];
    WebFailure copy = f;
    if (f.mode != WebFailure::Mode::None && f.remaining > 0 && --f.remaining == 0) f = WebFailure();
    return copy;
}

void World::setWebFailure(WebOp op, const WebFailure& failure) {
    std::lock_guard<std::mutex> lock(mu_);
    webFailures_[static_cast<size_t>(op)] = failure;
}

UpdateOffer World::updateOffer() const {
    std::lock_guard<std::mutex> lock(mu_);
    return update_;
}

void World::setUpdateOffer(const UpdateOffer& offer) {
    std::lock_guard<std::mutex> lock(mu_);
    update_ = offer;
}

// The count covers every call, while only the newest 32 bodies are kept, each cut to 2048 bytes.
void World::countCollect(const std::string& body) {
    std::lock_guard<std::mutex> lock(mu_);
    ++collectCount_;
    recentCollects_.push_back(body.substr(0, 2048));
    if (recentCollects_.size() > kRecentCollects) recentCollects_.erase(recentCollects_.begin());
}

void World::countPackageDownload() {
    std::lock_guard<std::mutex> lock(mu_);
    ++packageDownloads_;
}

int World::collectCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return collectCount_;
}

std::vector<std::string> World::recentCollects() const {
    std::lock_guard<std::mutex> lock(mu_);
    return recentCollects_;
}

}  // namespace sim
