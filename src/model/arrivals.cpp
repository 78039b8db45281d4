// Arrivals into the users' finite buffers, departures from them, and the
// frame window sliding on by one frame at every frame end.
#include "model/handlers.hpp"
#include "model/timeline.hpp"

namespace resmac {
namespace {

// The user's head packet will send at the next SEND_REQUEST. Its request and
// result will update the user's attempt and delivery counters, which with
// many users have long left the cache: fetching them now overlaps that wait
// with the rest of the frame.
void becomes_ready(mac_system& system, int u) {
    system.ready_users.push_back(u);
    __builtin_prefetch(&system.users[u].success_count, 1);
    __builtin_prefetch(&system.attempts(u, 1), 1);
}

}  // namespace

void handle_packet_arrival(const event& e, mac_system& system) {
    const int u = e.user_id;
    const double t = e.time;
    user_state& user = system.users[u];
    const bool counted = t >= system.transient_time;
    if (counted) user.arrival_count += 1;
    if (user.queue_length == system.buffer_size) {
        if (counted) user.overflow_count += 1;
        return;
    }
    const bool was_empty = user.queue_length == 0;
    if (counted) {
        double& interval = was_empty ? user.empty_queue_time : user.busy_queue_time;
        interval += t - user.last_queue_change_time;
    }
    packet* p = system.packets.acquire();
    p->user_id = u;
    p->arrival_time = t;
    p->in_contention = 0;
    p->request_state = 1;
    p->arrived_to_empty_queue = was_empty ? 1 : 0;
    system.append_user_queue(p);
    if (was_empty) becomes_ready(system, u);
    user.queue_length += 1;
    user.last_queue_change_time = t;
}

void handle_packet_departure(const event& e, mac_system& system) {
    const int u = e.user_id;
    const double t = e.time;
    user_state& user = system.users[u];
    // The busy interval ends at the packet's completion time, which the
    // departure event precedes by departure_lead; the next interval starts at
    // the event time itself.
    if (t >= system.transient_time) user.busy_queue_time += (t + departure_lead) - user.last_queue_change_time;
    user.last_queue_change_time = t;
    system.packets.release(system.remove_user_queue(u));
    user.queue_length -= 1;
    if (user.queue_length > 0) becomes_ready(system, u);  // the next packet moves up
}

void handle_frame_end(const event&, mac_system& system) { system.frames.advance(); }

}  // namespace resmac
