// The simulator's shared state: accounts, catalogue, arenas, queues and battles, plus the behaviours
// the control interface switches on. Every server of the simulator works through this one object.
#pragma once

#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Model.h"

namespace sim {

// Told about changes. Called on the thread that made the change, never with the World's lock held,
// so a listener may call back into the World.
class WorldListener {
public:
    virtual ~WorldListener() = default;
    // Something every viewer of the arena sees in its snapshot changed (status, queue, battle...).
    virtual void arenaChanged(int arenaId) = 0;
    // A message for every viewer of the arena (battle result, support update, comments).
    virtual void arenaBroadcast(int arenaId, const LiveMessage& message) = 0;
    // A battle got its fighters (phase 0) or ended; the game side starts and stops the fight. When
    // one change ends a battle and starts the next, the end is told first.
    virtual void battleStarted(int /*arenaId*/, const Battle& /*battle*/) {}
    virtual void battleEnded(int /*arenaId*/, int /*battleId*/) {}
};

struct LoginReply {
    Account account;
    bool created = false;
};

class World {
public:
    World();

    // Registration happens before the servers start; listeners must outlive the World's use.
    void addListener(WorldListener* listener);
    void setEndpoints(const Endpoints& endpoints);
    Endpoints endpoints() const;

    // --- web API side ---
    // Finds or (when autoNew) creates the device's account and issues a fresh login token.
    bool login(const std::string& deviceId, bool autoNew, LoginReply* out);
    // True when the device's account holds this token; copies the account.
    bool checkToken(const std::string& deviceId, const std::string& token, Account* out) const;
    // Validates and stores a nickname; false with a message for the client otherwise.
    bool setNickname(int accountId, const std::string& nickname, std::string* error);
    std::vector<Game> games() const;
    std::vector<Arena> arenas(int gameId) const;
    bool arena(int arenaId, Arena* out) const;
    bool account(int accountId, Account* out) const;
    int accountOfDevice(const std::string& deviceId) const;  // 0 when unknown
    // The accounts with the most wins / longest combos of a game's arenas, best first.
    std::vector<Account> ranking(int gameId, bool byCombo, size_t limit) const;
    std::string pictureUrl(const std::string& path) const;
    std::string liveUrl(int arenaId) const;

    // A configured failure of a web operation, consumed by one request.
    WebFailure takeWebFailure(WebOp op);
    void setWebFailure(WebOp op, const WebFailure& failure);
    UpdateOffer updateOffer() const;
    void setUpdateOffer(const UpdateOffer& offer);
    void countCollect(const std::string& body);
    int collectCount() const;
    void countPackageDownload();
    std::vector<std::string> recentCollects() const;

    // --- arena live server side (0 = accepted, otherwise the refusal code with *msg set) ---
    int switchArena(int accountId, int arenaId, std::string* msg);
    int joinQueue(int accountId, int arenaId, std::string* msg);
    int leaveQueue(int accountId, int arenaId, std::string* msg);
    int support(int accountId, int arenaId, int slot, std::string* msg);
    // A viewer's comment, fanned out to the arena (the sender's own copy comes first, kind 1).
    void comment(int accountId, int arenaId, int value, const std::string& text, int type);
    // A viewer went away: it leaves the queue (a fighter keeps its slot until its game ends).
    void viewerGone(int accountId, int arenaId);
    // The arena live snapshot as the client reads it: {"arena":{"arena":..,"queue":..,"battle":..}}.
    std::string arenaJson(int arenaId) const;
    void setRefusal(LiveOp op, const Refusal& refusal);

    // --- game side ---
    // The battle's fighter slot of this account when the token is its login token; -1 otherwise.
    int fighterSlot(int arenaId, int battleId, int accountId, const std::string& token) const;
    // The arena whose running battle has this id, or 0.
    int arenaOfBattle(int battleId) const;
    void setPhase(int arenaId, int battleId, int phase);
    // Ends the battle: the winner (slot 0/1, -1 none) keeps its slot, the other leaves it.
    void endBattle(int arenaId, int battleId, int winnerSlot, const std::string& resultText);

    // --- control ---
    bool setArenaFields(int arenaId, const std::function<void(Arena&)>& edit);
    // Replaces the arena's battle (or removes it when battle is null); notifies like a real start.
    bool setBattle(int arenaId, const Battle* battle);
    bool setQueue(int arenaId, const std::vector<int>& accountIds);
    void broadcast(int arenaId, const LiveMessage& message);
    // Creates an extra account (bots, queue fillers of tests).
    int createAccount(const std::string& nickname, bool bot);
    // Edits an account's record (wins, combos: the rankings follow); false when there is none.
    bool editAccount(int accountId, const std::function<void(Account&)>& edit);
    std::vector<int> botAccounts() const;
    std::string stateJson() const;

private:
    struct Outbox;
    void flush(Outbox& out);
    // One live-server request: under the lock a refusal set through the control interface answers
    // first, else body(out) returns the code (and sets *msg); what it queued goes out unlocked.
    template <class Body>
    int liveRequest(LiveOp op, std::string* msg, Body&& body);
    Arena* findArena(int arenaId);
    const Arena* findArena(int arenaId) const;
    Account* findAccount(int accountId);
    const Account* findAccount(int accountId) const;
    bool inBattle(const Arena& arena, int accountId) const;
    int rankOf(int totalWins) const;  // a fighter's place among all accounts by wins (lock held)
    void advance(Arena& arena, Outbox& out);  // fills free fighter slots from the queue head
    std::string pictureUrlLocked(const std::string& path) const;
    std::string liveUrlLocked(int arenaId) const;
    std::string newToken();
    std::string makeNickname();

    std::vector<WorldListener*> listeners_;  // set before start, read-only afterwards

    mutable std::mutex mu_;  // guards every member below
    Endpoints endpoints_;
    std::vector<Account> accounts_;
    std::vector<Game> games_;
    std::vector<Arena> arenas_;
    std::array<WebFailure, static_cast<size_t>(WebOp::Count)> webFailures_;
    std::array<Refusal, static_cast<size_t>(LiveOp::Count)> refusals_;
    UpdateOffer update_;
    int collectCount_ = 0;
    int packageDownloads_ = 0;
    std::vector<std::string> recentCollects_;  // last few bodies, bounded
    std::vector<ReceivedComment> received_;    // last few viewer comments, bounded
    int nextAccountId_ = 1001;
    int nextBattleId_ = 1;
    std::mt19937_64 rng_;
};

const char* webOpName(WebOp op);
bool webOpFromName(const std::string& name, WebOp* op);
const char* liveOpName(LiveOp op);
bool liveOpFromName(const std::string& name, LiveOp* op);
// Counts UTF-8 code points; false when the text is not valid UTF-8.
bool utf8Length(const std::string& text, size_t* length);

}  // namespace sim
