// The plain records of the account and catalogue model and of the self-update. Fixed-size blocks,
// zero-filled when made; every text is a NUL-terminated byte array cut to fit. Numbers are signed
// 32-bit unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

constexpr int kNameSize = 64;
constexpr int kUrlSize = 260;
constexpr int kRulesSize = 4096;
constexpr int kArenasPerGame = 16;
constexpr int kRankRows = 10;
constexpr int kArenaPlayers = 24;

// One player: the self record, queue entries, fighters and ranking rows. An entry whose account
// id is 0 or less is empty.
struct user_t {
    int32_t accountid;
    char accountname[kNameSize];
    char nickname[kNameSize];
    char avatarurl[kUrlSize];
    int32_t gameid;
    int32_t arenaid;
    int32_t state;  // a fighter: the server's fighter state (negative hides it); a queue entry: the arena's status
    int32_t skilllevel;
    int32_t rank;
    int32_t totalwins;
    int32_t maxcombo;
    int32_t todaycombo;
    int32_t curcombo;
    int32_t supportcount;
};

// An arena's status (arena_t::status), as the web API and the live server send it.
enum ARENA_STATUS : int32_t {
    ARENA_STATUS_NOT_OPEN = 0,
    ARENA_STATUS_OPEN = 1,
    ARENA_STATUS_CLOSED_FOR_NOW = 2,
    ARENA_STATUS_CLOSING = 3,  // the arena live and battle screens show the closing tip
    ARENA_STATUS_CLOSED = 4,   // they leave for the close screen
    ARENA_STATUS_FULL = 5,
};

// One arena. The live fields are written by the arena live-server messages.
struct arena_t {
    int32_t arenaid;
    int32_t gameid;  // also live
    int32_t regionid;
    char arenaname[kNameSize];
    char arenapicurl[kUrlSize];
    char rules[kRulesSize];
    int32_t minskilllevel;
    int32_t coin;  // entry price
    int32_t maxnumber;
    char gsip[kNameSize];  // live
    int32_t gsport;        // live
    int32_t bitrate;       // live
    char fluentliveurl[kUrlSize];  // also live
    char liveurl[kUrlSize];        // also live
    char hdliveurl[kUrlSize];      // also live
    char opentime[kNameSize];
    char closetime[kNameSize];
    char nettestip[kNameSize];
    int32_t nettestport;
    int32_t status;  // ARENA_STATUS; also live
    int32_t hot;
    int32_t battleid;               // live
    user_t players[kArenaPlayers];  // live: 0 and 1 are the fighters P1 and P2, the rest stay zero
    user_t queue[kArenaPlayers];    // live: the signed-up players in queue order
    char stsip[kNameSize];          // "nettest" object
    int32_t ping;
    int32_t kbps;
    int32_t createtime;
};

// One catalogue game. An arena slot whose id is 0 or less is free.
struct game_t {
    int32_t gameid;
    int32_t gamestatus;
    char gamename[kNameSize];
    char gamepicurl[kUrlSize];
    char bgpicurl[kUrlSize];
    arena_t arenas[kArenasPerGame];
    user_t winrank[kRankRows];
    user_t comborank[kRankRows];

    // About 430 KB, mostly free arena slots: zeroed by calloc, whose fresh pages stay unmapped
    // until written (a value-initialising new writes, and so keeps, every page). Made with plain
    // `new game_t` it starts all zero.
    static void* operator new(std::size_t size) {
        void* p = std::calloc(1, size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::calloc(1, size); }
    static void operator delete(void* p) { std::free(p); }
};

// A grouping of arenas.
struct region_t {
    int32_t regionid;
    char regionname[kNameSize];
};

// A client version as the update service describes it.
struct version_t {
    int64_t version;
    char name[kUrlSize];
    char description[kRulesSize];
    char url[kUrlSize];
    int64_t reserved1;  // always 0
    int64_t reserved2;  // always 0
    bool mandatory;     // "force_update" equals 2
};
