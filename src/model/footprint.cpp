/*
 * Adds up, in double, the bytes taken by the frame window, re-attempt histogram, user records,
 * attempt tables and pending events, so huge parameters give a large sum.
 */
#include "model/footprint.hpp"

#include <cmath>

#include "model/mac_system.hpp"

namespace resmac {

double estimated_footprint_bytes(const run_parameters& p) {
    // The extra entry here and in `slots` makes room for index 0, since slots count from 1.
    const double users = static_cast<double>(p.num_users) + 1;
    const double slots = static_cast<double>(p.num_request_slots) + 1;
    const double R = stored_max_attempt(p.max_attempt);
    const double max_window = std::pow(2.0, p.truncation_number) * p.initial_window;

    // With a window of 8, truncation number 3 and 16 slots, the largest window is 64, giving 2 * 4
    // = 8 frames.
    const double frames = 2.0 * std::floor(max_window / p.num_request_slots);
    const double frame_bytes = sizeof(frame) + 3 * slots * sizeof(int);

    double histogram_cells = 0;
    for (int j = 1; j < R; ++j)
        histogram_cells +=
            reattempt_frame_span_exact(p.initial_window, p.truncation_number, p.num_request_slots, j) + 1;
    const double per_user_state = users * sizeof(user_state);
    const double attempt_tables = users * (R + 1) * sizeof(attempt_cells);
    const double pending_events = (2 * users + 3) * 2 * sizeof(event);

    return frames * frame_bytes + histogram_cells * sizeof(double) + per_user_state + attempt_tables +
           pending_events;
}

}  // namespace resmac
