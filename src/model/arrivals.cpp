// Arrivals into the users' finite buffers, departures from them, and the
// frame window sliding on by one frame at every frame end.
#include "model/handlers.hpp"
#include "model/timeline.hpp"

namespace resmac {
namespace {

// The user's head packet will send at the next SEND_REQUEST. Its request and
// result will update the user's attempt and delivery counters, which with
// many users have long left the cache: fetching them now overlaps that wait
// with the rest of the frame. (Looking the cells up for writing places the
// user's row of them, if it has none yet.)
inline void becomes_ready(user_queues& queues, attempt_statistics& attempt_stats, int u) {
    queues.ready_users.add(u);
    __builtin_prefetch(&queues.users[u].success_count, 1);
    __builtin_prefetch(&attempt_stats.attempts(u, 1), 1);
}

}  // namespace

void handle_packet_arrival(const event& e, const run_configuration& config, user_queues& queues,
                           attempt_statistics& attempt_stats) {
    const int u = e.user_id;
    const double t = e.time;
    user_state& user = queues.users[u];
    const bool counted = t >= config.transient_time;
    if (counted) user.arrival_count += 1;
    if (user.queue_length == config.buffer_size) {
        if (counted) user.overflow_count += 1;
        return;
    }
    const bool was_empty = user.queue_length == 0;
    if (counted) {
        double& interval = was_empty ? user.empty_queue_time : user.busy_queue_time;
        interval += t - user.last_queue_change_time;
    }
    packet* p = queues.packets.acquire();
    p->user_id = u;
    p->arrival_time = t;
    p->state = packet_state::waiting;
    p->arrived_to_empty_queue = was_empty ? 1 : 0;
    queues.append_user_queue(p);
    if (was_empty) becomes_ready(queues, attempt_stats, u);
    user.queue_length += 1;
    RESMAC_CHECK(user.queue_length <= config.buffer_size);
    user.last_queue_change_time = t;
}

void handle_packet_departure(const event& e, const run_configuration& config, user_queues& queues,
                             attempt_statistics& attempt_stats) {
    const int u = e.user_id;
    const double t = e.time;
    user_state& user = queues.users[u];
    RESMAC_CHECK(user.queue_length > 0);
    // The busy interval ends at the packet's completion time, which the
    // departure event precedes by departure_lead; the next interval starts at
    // the event time itself.
    if (t >= config.transient_time) user.busy_queue_time += (t + departure_lead) - user.last_queue_change_time;
    user.last_queue_change_time = t;
    queues.packets.release(queues.remove_user_queue(u));
    user.queue_length -= 1;
    if (user.queue_length > 0) becomes_ready(queues, attempt_stats, u);  // the next packet moves up
}

void handle_frame_end(const event&, frame_window& frames) { frames.advance(); }

}  // namespace resmac
