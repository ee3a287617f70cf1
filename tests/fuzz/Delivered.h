// What a client-session target checks last: the client delivered the notifications the model
// expects, in order. After the server's goodbye the client may deliver more (its link's end).
#pragma once

#include <cstddef>
#include <vector>

#include "Check.h"

namespace fuzz {

template <typename Note, typename Same>
void CheckDelivered(const std::vector<Note>& got, const std::vector<Note>& expected, bool endsWithBye, Same same) {
    if (endsWithBye)
        Check(got.size() >= expected.size());
    else
        Check(got.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) Check(same(got[i], expected[i]));
}

}  // namespace fuzz
