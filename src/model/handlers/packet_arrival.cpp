// Arrivals into the users' finite buffers.
#include "model/handlers/becoming_ready.hpp"
#include "model/handlers/buffer_overflow.hpp"
#include "model/handlers/handlers.hpp"

namespace resmac {

void handle_packet_arrival(const event& e, const run_configuration& config, user_queues& queues,
                           attempt_statistics& attempt_stats) {
    const int u = e.user_id;
    user_state& user = queues.users[u];
    // An overflow leaves the queue as it was, so the interval running since the last change must
    // continue untouched.
    if (overflows_full_buffer(e, config, user)) return;
    const double t = e.time;
    const bool counted = t >= config.transient_time;
    if (counted) user.arrival_count += 1;
    // Read before the append and the increment below, which would hide that the queue was empty.
    const bool was_empty = user.queue_length == 0;
    if (counted) {
        double& interval = was_empty ? user.empty_queue_time : user.busy_queue_time;
        // The elapsed time belongs to the state now ending: a last change at 10 and an arrival at
        // 14 into an empty queue add 4 to empty_queue_time.
        interval += t - user.last_queue_change_time;
    }
    packet* p = queues.packets.acquire();
    p->user_id = u;
    p->arrival_time = t;
    p->state = packet_state::waiting;
    p->arrived_to_empty_queue = was_empty ? 1 : 0;
    user_queues::append_user_queue(user, p);
    // Behind other packets the new one is not the head; the departure handler readies the user
    // later.
    if (was_empty) becomes_ready(queues, attempt_stats, u, user);
    user.queue_length += 1;
    RESMAC_CHECK(user.queue_length <= config.buffer_size);
    user.last_queue_change_time = t;
}

}  // namespace resmac
