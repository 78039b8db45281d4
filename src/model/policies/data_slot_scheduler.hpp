#pragma once

#include <vector>

#include "model/core/parameters.hpp"
#include "model/system/permutation.hpp"
#include "model/core/frame.hpp"
#include "random/ran2.hpp"

namespace resmac {

// The data-slot scheduler decides which of a frame's uncollided requests get
// the k data slots of the next frame's data subframe, and which are blocked.
// It is given the request slots that hold an uncollided request, in
// increasing order in entries 1..q (entry 0 is not used), and writes for each
// of them the granted data slot 1..k or -1 into the frame's data_slot_grant.
// A different order of granting is a different class with the same members,
// handed to the model as a policy.
//
// The model's rule: the uncollided requests are ranked in a uniformly random
// order, and the first k of that order get data slots 1..k in that order.
// The order is drawn whether or not the frame is counted, with exactly 2q
// draws (none for q = 0).
class random_order_scheduler {
public:
    explicit random_order_scheduler(const run_parameters&) {}

    void grant(frame& f, const std::vector<int>& uncollided_slots, int num_data_slots, random_stream& random) {
        const int q = static_cast<int>(uncollided_slots.size()) - 1;
        order_.assign(static_cast<std::size_t>(q) + 1, 0);
        permutation_.draw(order_, random, q);
        // The j-th in the random order gets data slot j; beyond k it is blocked.
        for (int j = 1; j <= q; ++j) f.data_slot_grant[uncollided_slots[order_[j]]] = j <= num_data_slots ? j : -1;
    }

private:
    // Kept between frames to avoid allocating per frame.
    std::vector<int> order_;
    permutation_drawer permutation_;
};

// The scheduler the model uses unless it is given another.
using data_slot_scheduler = random_order_scheduler;

}  // namespace resmac
