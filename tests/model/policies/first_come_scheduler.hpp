#pragma once

#include <vector>

#include "model/core/parameters.hpp"
#include "model/core/frame.hpp"
#include "random/ran2.hpp"

namespace resmac::testing {

// Grants data slots in the order the requests came: the uncollided request
// in the earliest request slot gets data slot 1, the next one slot 2, and
// those beyond k are blocked. Draws nothing.
class first_come_scheduler {
public:
    explicit first_come_scheduler(const run_parameters&) {}

    void grant(frame& f, const std::vector<int>& uncollided_slots, int num_data_slots, random_stream&) {
        const int q = static_cast<int>(uncollided_slots.size()) - 1;
        for (int j = 1; j <= q; ++j) f.data_slot_grant[uncollided_slots[j]] = j <= num_data_slots ? j : -1;
    }
};

}  // namespace resmac::testing
