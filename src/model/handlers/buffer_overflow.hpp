#pragma once

// An arrival into a full buffer only counts itself and its overflow. With
// saturated users that is most events of a run, so this part of the arrival
// handler is inline, and the event loop tries it before dispatching.
#include "model/core/event.hpp"
#include "model/system/mac_system.hpp"

namespace resmac {

// True, with the arrival and its overflow counted, when the user's buffer is
// full; false, with nothing changed, when the arrival is to be accepted.
inline bool overflows_full_buffer(const event& e, const run_configuration& config, user_state& user) {
    if (user.queue_length != config.buffer_size) return false;
    if (e.time >= config.transient_time) {
        user.arrival_count += 1;
        user.overflow_count += 1;
    }
    return true;
}
inline bool overflows_full_buffer(const event& e, const run_configuration& config, user_queues& queues) {
    return overflows_full_buffer(e, config, queues.users[e.user_id]);
}

}  // namespace resmac
