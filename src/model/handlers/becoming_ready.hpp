#pragma once

#include "model/system/mac_system.hpp"

namespace resmac {

// The user's head packet will send at the next SEND_REQUEST. Its request and
// result will update the user's attempt and delivery counters, which with
// many users have long left the cache: fetching them now overlaps that wait
// with the rest of the frame. (Looking the cells up for writing places the
// user's row of them, if it has none yet.)
inline void becomes_ready(user_queues& queues, attempt_statistics& attempt_stats, int u, const user_state& user) {
    queues.ready_users.add(u);
    __builtin_prefetch(&user.success_count, 1);
    __builtin_prefetch(&attempt_stats.attempts(u, 1), 1);
}

}  // namespace resmac
