#pragma once

// Granting the requests of the current frame: the data-slot scheduler gives
// the uncollided ones data slots 1..k of the next frame's data subframe, or
// blocks them; a request the channel loses is not among them. The scheduler
// and the channel are type parameters, so that the model's own are inlined
// here.
#include <vector>

#include "model/events/event_list.hpp"
#include "model/system/mac_system.hpp"
#include "model/policies/data_slot_scheduler.hpp"
#include "model/policies/request_channel.hpp"
#include "random/ran2.hpp"

namespace resmac {
namespace allocation_detail {

// Slots holding a request that was alone and not lost, in increasing order, from index 1.
template <typename Channel>
void collect_uncollided_slots(const frame& f, int m, std::vector<int>& slots, Channel& channel,
                              random_stream& random) {
    if constexpr (Channel::loses_nothing) {
        // Nothing to draw: every slot is written in turn and the count moves
        // on where the request was alone, without a branch for the frame's
        // collisions to mispredict.
        slots.resize(static_cast<std::size_t>(m) + 1);
        slots[0] = 0;
        std::size_t count = 0;
        for (int s = 1; s <= m; ++s) {
            slots[count + 1] = s;
            count += f.request_slot_count[s] == 1 ? 1 : 0;
        }
        slots.resize(count + 1);
    } else {
        slots.assign(1, 0);
        for (int s = 1; s <= m; ++s)
            if (f.request_slot_count[s] == 1 && !channel.lose(s, random)) slots.push_back(s);
    }
}

inline void count_frame(frame_statistics& stats, int q, int k) {
    stats.offered_data_slots += k;
    stats.used_data_slots += mini(q, k);
    stats.uncollided_total += q;
    stats.blocked_total += maxi(0, q - k);
    stats.frame_count += 1;
    stats.uncollided_histogram[q] += 1;
}

}  // namespace allocation_detail

template <typename Scheduler, typename Channel>
void handle_allocate_data_slots(const event& e, const run_configuration& config, frame_window& frames,
                                frame_statistics& stats, const user_queues& queues, Scheduler& scheduler,
                                Channel& channel, random_stream& random) {
    using namespace allocation_detail;
    frame& f = frames.current();
    collect_uncollided_slots(f, config.num_request_slots, stats.uncollided_slots, channel, random);
    const int q = static_cast<int>(stats.uncollided_slots.size()) - 1;
    if (e.time > config.transient_time) count_frame(stats, q, config.num_data_slots);
    scheduler.grant(f, stats.uncollided_slots, config.num_data_slots, queues, random);
}

// The model's own scheduler and channel are compiled once, in allocate_data_slots.cpp.
extern template void handle_allocate_data_slots<data_slot_scheduler, perfect_channel>(
    const event&, const run_configuration&, frame_window&, frame_statistics&, const user_queues&,
    data_slot_scheduler&, perfect_channel&, random_stream&);


}  // namespace resmac
