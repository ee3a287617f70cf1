// What the World's files share inside the simulator: the bounds of its tables and the outbox in
// which a change under the lock collects what its listeners are told once the lock is released.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "World.h"

namespace sim {

constexpr size_t kRecentCollects = 32;
constexpr size_t kRecentComments = 32;
constexpr size_t kMaxAccounts = 100000;  // a hostile client cannot grow the table without bound

struct World::Outbox {
    std::vector<int> changed;
    std::vector<std::pair<int, LiveMessage>> broadcasts;
    std::vector<std::pair<int, Battle>> started;
    std::vector<std::pair<int, int>> ended;
    void change(int arenaId) {
        if (std::find(changed.begin(), changed.end(), arenaId) == changed.end()) changed.push_back(arenaId);
    }
};

}  // namespace sim
