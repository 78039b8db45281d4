#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "model/core/parameters.hpp"
#include "model/system/mac_system.hpp"
#include "model/system/permutation.hpp"
#include "model/core/frame.hpp"
#include "random/ran2.hpp"

namespace resmac {

// The data-slot scheduler decides which of a frame's uncollided requests get
// the k data slots of the next frame's data subframe, and which are blocked.
// It is given the request slots that hold an uncollided request, in
// increasing order in entries 1..q (entry 0 is not used), and writes for each
// of them the granted data slot 1..k or -1 into the frame's data_slot_grant.
// The users' queues tell whose request each slot holds and since when its
// packet waits. A different order of granting is a different class with the
// same members, handed to the model as a policy.
//
// The model's rule: the uncollided requests are ranked in a uniformly random
// order, and the first k of that order get data slots 1..k in that order.
// The order is drawn whether or not the frame is counted, with exactly 2q
// draws (none for q = 0).
class random_order_scheduler {
public:
    static constexpr std::string_view name = "random-order";

    explicit random_order_scheduler(const run_parameters&) {}

    void grant(frame& f, const std::vector<int>& uncollided_slots, int num_data_slots, const user_queues&,
               random_stream& random) {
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

// First come, first granted: the uncollided request in the earliest request
// slot gets data slot 1, the next one slot 2, and those beyond k are blocked.
// Draws nothing.
class slot_order_scheduler {
public:
    static constexpr std::string_view name = "slot-order";

    explicit slot_order_scheduler(const run_parameters&) {}

    void grant(frame& f, const std::vector<int>& uncollided_slots, int num_data_slots, const user_queues&,
               random_stream&) {
        const int q = static_cast<int>(uncollided_slots.size()) - 1;
        for (int j = 1; j <= q; ++j) f.data_slot_grant[uncollided_slots[j]] = j <= num_data_slots ? j : -1;
    }
};

// The packet that has waited longest goes first: the uncollided requests are
// ranked by the arrival time of their user's head packet, ties by user
// number, and the first k get data slots 1..k in that order. Draws nothing.
class oldest_first_scheduler {
public:
    static constexpr std::string_view name = "oldest-first";

    explicit oldest_first_scheduler(const run_parameters&) {}

    void grant(frame& f, const std::vector<int>& uncollided_slots, int num_data_slots, const user_queues& queues,
               random_stream&) {
        waiting_.clear();
        for (std::size_t i = 1; i < uncollided_slots.size(); ++i) {
            const int s = uncollided_slots[i];
            const int u = f.request_slot_owner[s];
            waiting_.push_back({queues.users[u].user_queue->arrival_time, u, s});
        }
        std::sort(waiting_.begin(), waiting_.end(), [](const request& a, const request& b) {
            return a.arrival_time != b.arrival_time ? a.arrival_time < b.arrival_time : a.user < b.user;
        });
        for (std::size_t j = 0; j < waiting_.size(); ++j) {
            const int rank = static_cast<int>(j) + 1;
            f.data_slot_grant[waiting_[j].slot] = rank <= num_data_slots ? rank : -1;
        }
    }

private:
    struct request {
        double arrival_time;
        int user;
        int slot;
    };
    std::vector<request> waiting_;  // kept between frames to avoid allocating per frame
};

// The scheduler the model uses unless it is given another.
using data_slot_scheduler = random_order_scheduler;

}  // namespace resmac
