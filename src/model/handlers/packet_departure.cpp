// Departures from the users' buffers.
#include "model/handlers/becoming_ready.hpp"
#include "model/handlers/handlers.hpp"
#include "model/core/timeline.hpp"

namespace resmac {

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
    queues.packets.release(user_queues::remove_user_queue(user));
    user.queue_length -= 1;
    if (user.queue_length > 0) becomes_ready(queues, attempt_stats, u, user);  // the next packet moves up
}

}  // namespace resmac
