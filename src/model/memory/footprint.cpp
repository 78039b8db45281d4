/*
 * Estimates the memory of a run's fixed tables and turns what remains under the footprint limit
 * into a number of packets. packet_capacity relies on the estimate, so a table left out of the sum
 * would let the packets exceed the limit.
 */
#include "model/memory/footprint.hpp"

#include <climits>

#include "model/core/event.hpp"
#include "model/system/mac_system.hpp"
#include "model/system/packet_pool.hpp"
#include "model/policies/rule_lists.hpp"

namespace resmac {

double estimated_footprint_bytes(const run_parameters& p) {
    const double users = static_cast<double>(p.num_users) + 1;
    const double slots = static_cast<double>(p.num_request_slots) + 1;
    const double R = stored_max_attempt(p.max_attempt);
    const double frames = frame_window_length_exact(p);
    const double frame_bytes = sizeof(frame) + 3 * slots * sizeof(int);

    // With no limit on the attempts the last row reaches as far as the largest window.
    double histogram_cells = 0;
    // Row j serves one re-attempt. With R = 5 and no limit on attempts, rows 1 to 3 reach j while
    // row 4 reaches INT_MAX.
    for (int j = 1; j < R; ++j) {
        const int reach = j == R - 1 && attempts_unlimited(p.max_attempt) ? INT_MAX : j;
        histogram_cells += frame_span_exact(p, reach) + 1;
    }
    const double per_user_state = users * sizeof(user_state);
    const double attempt_tables = users * (R + 1) * sizeof(attempt_cells);
    const double pending_events = (2 * users + 3) * 2 * sizeof(event);

    // Counted only when the run's traffic is on_off_traffic.
    const double traffic_state = p.traffic == traffic_index<on_off_traffic>() ? users * on_off_traffic::bytes_per_user : 0;

    return frames * frame_bytes + histogram_cells * sizeof(double) + per_user_state + attempt_tables +
           pending_events + traffic_state;
}

std::size_t packet_capacity(const run_parameters& p) {
    const double left = static_cast<double>(footprint_limit_bytes) - estimated_footprint_bytes(p);
    // Also catches NaN, and keeps a negative value from the cast to an unsigned type, which would
    // be undefined.
    if (!(left > 0)) return 0;
    return static_cast<std::size_t>(left / static_cast<double>(packet_pool::bytes_per_packet));
}

}  // namespace resmac
