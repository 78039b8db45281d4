#pragma once

// The rules a set of run arguments must pass before a run: each argument's own
// range (model/tables/parameter_table.hpp) and the rules that tie arguments together.
// A refusal says why, as data; the text library words it.

#include <optional>

#include "model/tables/parameter_table.hpp"
#include "model/core/parameters.hpp"

namespace resmac {

enum class refusal_reason {
    outside_range,           // the argument is outside its own accepted range
    max_window_too_large,    // W_0 * 2^r does not fit in 32 bits; names r
    frame_window_empty,      // W_0 * 2^r < m, so the frame window has no frame; names m
    subframes_do_not_fit,    // the subframes leave no room before the next requests; names k
    ends_before_warm_up,     // simulation time not after the transient time; names the simulation time
    footprint_too_large,     // tables and frame window need more memory than a run may use
    arrival_gap_unresolved,  // the clock cannot carry the mean arrival gap; names the arrival rate
    frame_step_unresolved,   // the clock cannot carry the frame step; names the simulation time
    period_unresolved,       // the clock cannot carry a mean on or off period; names it
};

struct refusal {
    refusal_reason reason;
    // The argument to change, with its value; a footprint refusal names no
    // single argument and carries the bytes the run would need as its value.
    std::optional<parameter_id> parameter;
    double value;
};

// Near the simulation time the clock must still carry a step with some bits of
// precision: a step below simulation_time * 2^-40 keeps fewer than 12 of the 52
// bits, and a run whose steps vanish into the clock's rounding never ends.
inline constexpr int clock_resolution_bits = 40;

// Judges the argument with this id on its own value and on the arguments
// before it in command-line order, as the simulator does while reading them.
std::optional<refusal> check_argument(parameter_id id, const run_parameters& values);

// The rules judged once every argument is read: the memory the run needs and
// the steps the clock must carry.
std::optional<refusal> check_whole_run(const run_parameters& values);

// The first refusal, in the order the simulator applies the rules.
std::optional<refusal> first_refusal(const run_parameters& values);

}  // namespace resmac
