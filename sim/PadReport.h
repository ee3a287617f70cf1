// What the game servers received from the fighters, as the control state reports it.
#pragma once

#include <cstdint>
#include <vector>

#include "FightGame.h"

namespace sim {

// What the game received from one fighter of the running battle: its last pad state, when, how many
// states in all, and the buttons of the latest few (oldest first), so a test can check a press and
// its release end to end.
struct PadReport {
    static constexpr size_t kRecent = 16;
    int accountId = 0;
    int64_t count = 0;        // pad states received in this battle; 0: none yet
    PadState last;
    int64_t ageMs = -1;       // since the last one, by the room's clock; -1 before the first
    std::vector<uint16_t> recentButtons;
    std::vector<uint16_t> recentControllers;  // the client's pad index of each of the latest states
};

struct BattlePads {
    int battleId = 0;
    PadReport slots[2];
};

// Where the control state finds the pad reports (the game host).
class GamePadSource {
public:
    virtual ~GamePadSource() = default;
    // The running battle of the arena with its fighters' reports; false when none runs.
    virtual bool battlePads(int arenaId, BattlePads* out) const = 0;
};

}  // namespace sim
