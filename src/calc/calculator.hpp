#pragma once

#include <ostream>

namespace resmac {

// Exit statuses of resmac-calc.
inline constexpr int calculator_success = 0;          // a result, or the help text
inline constexpr int calculator_refused = 2;          // the command line was refused; nothing was computed
inline constexpr int calculator_no_finite_result = 3;  // accepted, but the result overflowed double precision

// Parses and checks the command line of resmac-calc, runs the one calculation
// it names and writes the result to `out`, or one line to `err` when it
// refuses. Returns the exit status.
int run_calculator(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace resmac
