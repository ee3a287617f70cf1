// The simulator's data model: accounts, the catalogue, arenas with their live state, and the
// behaviours a test can switch on (web failures, live refusals, update offers).
// Plain values only; the World owns them under its one mutex.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Limits of what a client may send or what we keep; the client's records cut texts at these sizes.
constexpr size_t kMaxNicknameBytes = 48;   // fits the client's 64-byte nickname field
constexpr size_t kMaxNicknameChars = 16;   // code points
constexpr size_t kMaxQueue = 24;           // the client shows at most 24 queue entries
constexpr size_t kMaxCommentBytes = 256;
constexpr size_t kMaxRuleBytes = 4000;     // the client's rules field holds 4096

struct Account {
    int id = 0;
    std::string deviceId;
    std::string nickname;
    std::string avatar;        // picture URL
    std::string email, phone;
    std::string token;         // current login token; empty until the first login
    int giftCoin = 100, boughtCoin = 0, level = 1, exp = 0, currLvlExp = 0, nextLvlExp = 100;
    int skillLevel = 1, totalWins = 0, maxCombo = 0, todayCombo = 0;
    bool bot = false;
    int nickRequests = 0;          // nickname changes asked for, refused ones included
    std::string lastNickRequest;   // the last nickname asked for, as received
};

struct Fighter {
    int accountId = 0;         // 0: the slot is free
    int state = 0;             // negative hides the fighter, 0 plain, positive shows the head mask
    int rank = 0, totalWins = 0, support = 0, curCombo = 0;
};

struct Battle {
    int id = 0;
    int phase = 0;             // 0: fighters called, 1: the fight runs
    std::array<Fighter, 2> fighters;
};

struct Game {
    int id = 0;
    int status = 1;            // 1 open, 2 coming soon, other disabled
    std::string name;
};

struct Arena {
    int id = 0, gameId = 0, regionId = 0;
    std::string regionName, name;
    int status = 1;            // 0..5, see docs/sim.md
    int hot = 0, coin = 0, maxNumber = 200, minSkill = 0;
    std::string openTime = "10:00", closeTime = "23:59";
    std::string rule;
    int bitrate = 2048;        // kbit/s for the fighters' game stream
    std::vector<int> queue;    // account ids in queue order
    bool hasBattle = false;
    Battle battle;
};

enum class WebOp { Login, SetNickName, GameList, ArenaList, ArenaAccount, ArenaRule, GameRank, ClientVer, Count };

struct WebFailure {
    enum class Mode { None, Status, Ret, NotJson, Timeout };
    Mode mode = Mode::None;
    int status = 500;          // Mode::Status
    int ret = 1;               // Mode::Ret
    std::string msg = "refused by the simulator";
    int delayMs = 4500;        // Mode::Timeout: longer than the client's 3 s read time-out
    int remaining = -1;        // requests still affected; -1 until cleared
};

struct UpdateOffer {
    bool enabled = false;      // false: the latest version is the client's own
    int64_t version = 0;
    int forceUpdate = 1;       // 1 optional, 2 mandatory
    std::string name, desc, url;
};

// A live-server operation the control interface can make the server refuse.
enum class LiveOp { Switch, Join, Leave, Support, Count };

struct Refusal {
    bool on = false;
    int code = 1;
    std::string msg = "refused";
};

struct Comment {
    int kind = 1;              // 0 ignored by the client, 1 ahead of waiting comments, 2 behind them
    int value = 0;
    int colour = 0xffffff;     // 0xRRGGBB
    std::string text;
};

// A comment as a viewer sent it (before the server prefixed the nickname); kept for the control
// interface so that a test can see what reached the server.
struct ReceivedComment {
    int accountId = 0;
    int arenaId = 0;
    int value = 0;
    int type = 0;              // 0 picked from the quick list, 1 typed
    std::string text;
};

// One message of the arena live server to a viewer (types as the client numbers them).
struct LiveMessage {
    int type = 0;
    int a = 0;                 // result code / first int of a support update / the sender of a
                               // viewer's comment (type 12, used by the live server only)
    std::string text;          // JSON for types 1 and 9, text otherwise
    int b = 0;                 // second int of a support update
    std::vector<Comment> comments;  // type 12
};

// Game-server messages the control interface can inject into a running game session.
struct GameCommand {
    enum class Kind { Rejected, Ended, Statistics, Countdown, Drop };  // Drop: the link cut, no message
    Kind kind = Kind::Ended;
    int reason = 9;            // Rejected, Ended
    int lagMs = 500;           // Statistics: for one second the video frames arrive this much later
                               // than their capture time, so the client's own statistics report
                               // a bad network (their word 36 is the delay variation)
    int start = 1, count = 10, red = 3;  // Countdown
};

struct Endpoints {
    std::string host = "127.0.0.1";
    int web = 18080, als = 18081, gsTcp = 18082, gsUdp = 18083, rtmp = 18935;
};

}  // namespace sim
