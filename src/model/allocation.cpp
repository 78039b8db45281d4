// Settling the requests of the current frame: the uncollided ones are ranked
// in random order and the first k get data slots 1..k of the next frame's
// data subframe; then each sender learns whether it was granted, must try
// again, or has used its last attempt.
#include "model/handlers.hpp"
#include "model/permutation.hpp"
#include "model/timeline.hpp"
#include "toolkit/numeric.hpp"

namespace resmac {
namespace {

// This message is only noted and the request is still settled; the slot owner message below stops
// the run's log and leaves the handler at once.
constexpr const char* frame_order_message = " Error: the frame list is not in the right order";
constexpr const char* slot_owner_message = "Error: invalid slot owner";

// Slots holding a request that was alone, in increasing order, from index 1.
void collect_uncollided_slots(const frame& f, int m, std::vector<int>& slots) {
    // Index 0 is a filler, so the list's size is always one more than the number of slots found.
    slots.assign(1, 0);
    for (int s = 1; s <= m; ++s)
        if (f.request_slot_count[s] == 1) slots.push_back(s);
}

// q is the number of uncollided requests in the frame. With q = 5 and k = 3, 3 slots are offered,
// 3 used and 2 requests blocked. A frame with q = 0 still counts, so the histogram needs cells
// from 0 to the number of request slots.
void count_frame(mac_system& system, int q) {
    const int k = system.num_data_slots;
    system.offered_data_slots += k;
    system.used_data_slots += mini(q, k);
    system.uncollided_total += q;
    system.blocked_total += maxi(0, q - k);
    system.frame_count += 1;
    system.uncollided_histogram[q] += 1;
}

// Needs completion_time set. Dropped packets pass through here as well as delivered ones, so these
// sums cover more packets than success_count.
void count_service(user_state& user, const packet& p) {
    const double s = p.completion_time - p.service_start_time;
    user.service_time_sum += s;
    user.service_time_sq_sum += s * s;
    const double w = p.service_start_time - p.arrival_time;
    user.waiting_time_sum += w;
    user.waiting_time_sq_sum += w * w;
}

// Both completion_time and departure_time must be set before this call. The total delay runs from
// arrival to departure and so includes the time after completion that count_service leaves out.
void count_delivery(mac_system& system, int u, const packet& p, int data_slot) {
    user_state& user = system.users[u];
    user.data_slot_delay_sum += data_slot * DATA_SLOT_DURATION;
    user.y_dash_sum += p.completion_time - p.contention_start_time;
    count_service(user, p);
    const double t = p.departure_time - p.arrival_time;
    user.total_delay_sum += t;
    user.total_delay_sq_sum += t * t;
    user.success_count += 1;
    system.attempts(u, system.attempt_cell(p.attempt)).delivered += 1;
}

// The event time comes from completion_time, not departure_time, so a dropped packet, which gets
// no departure_time here, can use the same path.
void schedule_departure(event_list& events, int u, const packet& p) {
    events.insert({PACKET_DEPARTURE, departure_event_time(p.completion_time), u});
}

}  // namespace

// Must run before handle_check_result for the same frame, which reads the grants written here.
// With uncollided slots 2, 5, 7, two data slots and the random order 3, 1, 2, slot 7 gets data
// slot 1, slot 2 gets data slot 2 and slot 5 gets -1.
void handle_allocate_data_slots(const event& e, mac_system& system, random_stream& random) {
    frame& f = system.frames.current();
    auto& w = system.workspace;
    collect_uncollided_slots(f, system.num_request_slots, w.uncollided_slots);
    const int q = static_cast<int>(w.uncollided_slots.size()) - 1;
    if (e.time > system.transient_time) count_frame(system, q);
    w.order.assign(static_cast<std::size_t>(q) + 1, 0);
    w.permutation.draw(w.order, random, q);
    // The j-th in the random order gets data slot j; beyond k it is blocked.
    for (int j = 1; j <= q; ++j) f.data_slot_grant[w.uncollided_slots[w.order[j]]] = j <= system.num_data_slots ? j : -1;
}

// Settles the packet at user_queue, which must not be null, against the current frame. The
// transient time affects only the statistics: grants, drops and retries take effect before it too.
void handle_check_result(const event& e, mac_system& system, event_list& events) {
    const int u = e.user_id;
    const bool counted = e.time > system.transient_time;
    user_state& user = system.users[u];
    packet& p = *user.user_queue;
    const frame& f = system.frames.current();
    if (f.frame_number != p.target_frame) system.log.note(frame_order_message);
    const bool alone_in_slot = f.request_slot_count[p.request_slot] == 1;
    if (counted) {
        user.request_count += 1;
        if (alone_in_slot) user.uncollided_count += 1;
    }
    const int a = f.data_slot_grant[p.request_slot];
    // Only a grant within the data slots is a success; a blocked request, marked -1, goes on to
    // the drop or retry branches.
    if (1 <= a && a <= system.num_data_slots) {
        if (f.request_slot_owner[p.request_slot] != u) {
            system.log.stop(slot_owner_message);
            return;
        }
        p.completion_time = completion_time(f.start_time, system.request_subframe_offset);
        p.departure_time = departure_time(p.completion_time, system.num_request_slots, a);
        if (counted) count_delivery(system, u, p, a);
        schedule_departure(events, u, p);
    } else if (!attempts_unlimited(system.max_attempt) && p.attempt == system.max_attempt) {
        if (counted) user.max_attempt_drop_count += 1;
        // A drop on the last attempt still gets a completion time and a departure event, just as a
        // delivery does.
        p.completion_time = completion_time(f.start_time, system.request_subframe_offset);
        if (counted) count_service(user, p);
        schedule_departure(events, u, p);
    } else {
        // On a retry the packet's times stay untouched and no event is inserted; the user goes on
        // the ready list instead.
        p.request_state = 2;
        system.ready_users.push_back(u);
    }
}

}  // namespace resmac
