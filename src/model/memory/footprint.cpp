#include "model/memory/footprint.hpp"

#include "model/core/event.hpp"
#include "model/system/mac_system.hpp"
#include "model/system/packet_pool.hpp"
#include "model/policies/backoff_rule.hpp"

namespace resmac {

double estimated_footprint_bytes(const run_parameters& p) {
    const double users = static_cast<double>(p.num_users) + 1;
    const double slots = static_cast<double>(p.num_request_slots) + 1;
    const double R = stored_max_attempt(p.max_attempt);
    const double frames = backoff_rule::frame_window_length_exact(p);
    const double frame_bytes = sizeof(frame) + 3 * slots * sizeof(int);

    double histogram_cells = 0;
    for (int j = 1; j < R; ++j)
        histogram_cells += backoff_rule::frame_span_exact(p, j) + 1;
    const double per_user_state = users * sizeof(user_state);
    const double attempt_tables = users * (R + 1) * sizeof(attempt_cells);
    const double pending_events = (2 * users + 3) * 2 * sizeof(event);

    return frames * frame_bytes + histogram_cells * sizeof(double) + per_user_state + attempt_tables +
           pending_events;
}

std::size_t packet_capacity(const run_parameters& p) {
    const double left = static_cast<double>(footprint_limit_bytes) - estimated_footprint_bytes(p);
    if (!(left > 0)) return 0;
    return static_cast<std::size_t>(left / static_cast<double>(packet_pool::bytes_per_packet));
}

}  // namespace resmac
