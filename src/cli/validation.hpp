#pragma once

#include <optional>
#include <string>

#include "model/parameters.hpp"

namespace resmac {

// Positions of the eleven arguments on the command line, 1-based.
enum class argument_position : int {
    initial_window = 1,
    truncation_number,
    max_attempt,
    num_users,
    num_request_slots,
    num_data_slots,
    buffer_size,
    arrival_rate,
    seed,
    transient_time,
    simulation_time,
};

// The rejection line for the argument at `position`, judged on the values of
// that argument and the ones before it; nothing when it is accepted.
std::optional<std::string> check_argument(argument_position position, const run_parameters& values);

// The line for an integer argument whose digits lie outside the 32-bit range.
std::string out_of_range_line(argument_position position, const std::string& as_typed);

// The refusal for a run whose tables and frame window would not fit in memory.
std::optional<std::string> check_footprint(const run_parameters& values);

// The first rejection, in command-line order, of a complete set of values:
// exactly what the simulator would write to standard error for them.
std::optional<std::string> first_rejection(const run_parameters& values);

// R of 100 or more means no limit; the simulator says so before going on.
bool announces_unlimited_attempts(int max_attempt);
inline constexpr const char* unlimited_attempts_notice =
    "the input value for max_attempt is larger than 100, it is assumed that there is no limit on maximum attempt ";

}  // namespace resmac
