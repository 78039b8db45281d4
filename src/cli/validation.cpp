/*
 * Judges the simulator's parameters and words the refusals. check_argument looks at one argument
 * at a time and may read those before it, so the arguments have to be judged in command-line
 * order. first_rejection walks them in that order, stops at the first refusal and estimates the
 * memory need only once every argument has passed. An empty optional means accepted throughout.
 */
#include "cli/validation.hpp"

#include <cmath>
#include <sstream>

#include "model/footprint.hpp"
#include "model/timeline.hpp"

namespace resmac {
namespace {

template <typename T>
std::string line_with_value(const char* message, T value) {
    std::ostringstream line;
    line << message << value;
    return line.str();
}

// The largest window, W_0 * 2^r, worked out in double because the product may not fit an int: W_0
// = 16 and r = 3 give 128, while a huge r gives infinity, which still compares as too large.
double max_window_exact(const run_parameters& v) { return std::pow(2.0, v.truncation_number) * v.initial_window; }

// A real value that is not finite is refused like an out-of-range one.
bool refuses_real(double value, double exclusive_lower_bound) {
    // The finiteness test is needed for NaN, which compares false with everything and would pass
    // the bound alone. A value equal to the bound is refused.
    return !std::isfinite(value) || value <= exclusive_lower_bound;
}

}  // namespace

bool announces_unlimited_attempts(int max_attempt) { return attempts_unlimited(max_attempt); }

// Reads v only up to the given position, so later members may still hold defaults. The earlier
// ones must have been accepted already: the window tests rely on a positive initial window, and
// the data slot test on a positive number of request slots.
std::optional<std::string> check_argument(argument_position position, const run_parameters& v) {
    using p = argument_position;
    switch (position) {
        case p::initial_window:
            if (v.initial_window <= 0) return line_with_value("Invalid input for initial window :", v.initial_window);
            return std::nullopt;
        case p::truncation_number:
            if (v.truncation_number < 0)
                return line_with_value("Invalid input for truncation_number :", v.truncation_number);
            // With W_0 = 1, r = 30 gives 1073741824 and passes; r = 31 gives 2147483648, one more
            // than a 32-bit int holds, and is refused.
            if (max_window_exact(v) > 2147483647.0)
                return line_with_value("Invalid input for truncation_number (W_0 * 2^r is too large):",
                                       v.truncation_number);
            return std::nullopt;
        case p::max_attempt:
            if (v.max_attempt < 1) return line_with_value("Invalid input for max-attempt :", v.max_attempt);
            return std::nullopt;
        case p::num_users:
            if (v.num_users <= 0) return line_with_value("Invalid input for total number of users:", v.num_users);
            return std::nullopt;
        case p::num_request_slots:
            if (v.num_request_slots <= 0)
                return line_with_value("Invalid input for number of request slots:", v.num_request_slots);
            // An empty frame window leaves the run without a current frame.
            if (max_window_exact(v) < v.num_request_slots)
                return line_with_value("Invalid input for number of request slots (more than W_0 * 2^r):",
                                       v.num_request_slots);
            return std::nullopt;
        case p::num_data_slots:
            if (v.num_data_slots <= 0)
                return line_with_value("Invalid input for number of data slots:", v.num_data_slots);
            // The departures of a frame must fall before the next request subframe.
            if (request_subframe_offset(v.num_request_slots, v.num_data_slots) < departure_lead)
                return line_with_value("Invalid input for number of data slots (the subframes do not fit in a frame):",
                                       v.num_data_slots);
            return std::nullopt;
        case p::buffer_size:
            if (v.buffer_size <= 0) return line_with_value("Invalid input for buffer size:", v.buffer_size);
            return std::nullopt;
        case p::arrival_rate:
            if (refuses_real(v.arrival_rate, 0.0))
                return line_with_value("Invalid input for arrival rate :", v.arrival_rate);
            return std::nullopt;
        case p::seed:
            // Zero is refused along with the positive values.
            if (v.seed >= 0) return std::string("Seed must be a negative number");
            return std::nullopt;
        case p::transient_time:
            if (refuses_real(v.transient_time, 0.0))
                return line_with_value("Invalid input for transient time :", v.transient_time);
            return std::nullopt;
        case p::simulation_time:
            // The bound is the transient time itself, so a run exactly as long as its transient is
            // refused too, with the same line.
            if (refuses_real(v.simulation_time, v.transient_time))
                return std::string("simulation time cannot be smaller than transient time!");
            return std::nullopt;
    }
    // Reached only for a position that is none of the enumerators.
    return std::nullopt;
}

// Takes the text rather than a number because the value never fitted the int member. The wording
// repeats that of check_argument, so a change to one belongs in the other. Positions of real
// arguments fall to the default.
std::string out_of_range_line(argument_position position, const std::string& as_typed) {
    using p = argument_position;
    switch (position) {
        case p::initial_window: return "Invalid input for initial window :" + as_typed;
        case p::truncation_number: return "Invalid input for truncation_number :" + as_typed;
        case p::max_attempt: return "Invalid input for max-attempt :" + as_typed;
        case p::num_users: return "Invalid input for total number of users:" + as_typed;
        case p::num_request_slots: return "Invalid input for number of request slots:" + as_typed;
        case p::num_data_slots: return "Invalid input for number of data slots:" + as_typed;
        case p::buffer_size: return "Invalid input for buffer size:" + as_typed;
        case p::seed: return "Seed must be a negative number";
        default: return "Invalid input: " + as_typed;
    }
}

// Needs a complete set of values, since the estimate is made from all of v. A need exactly equal
// to the limit is accepted.
std::optional<std::string> check_footprint(const run_parameters& v) {
    const double needed = static_cast<double>(estimated_footprint_bytes(v));
    if (needed <= static_cast<double>(footprint_limit_bytes)) return std::nullopt;
    std::ostringstream line;
    // The need is rounded up to whole GiB, so 8.2 is shown as 9 and does not read as if it were
    // within a limit of 8.
    line << "Invalid input: these parameters need about " << std::ceil(needed / (1024.0 * 1024.0 * 1024.0))
         << " GiB for the frame window and the statistics tables, more than the "
         << footprint_limit_bytes / (1024ull * 1024 * 1024) << " GiB a run may use";
    return line.str();
}

std::optional<std::string> first_rejection(const run_parameters& values) {
    // The bounds mirror argument_position, which runs from 1 to 11; a new argument has to extend
    // both.
    for (int position = 1; position <= 11; ++position)
        if (auto line = check_argument(static_cast<argument_position>(position), values)) return line;
    return check_footprint(values);
}

}  // namespace resmac
