#pragma once

#include <optional>
#include <ostream>

#include "model/core/parameters.hpp"

namespace resmac {

// Converts and checks the eleven arguments in command-line order, writing the
// usage text or the first rejection to `err` (and the no-limit notice to
// `out`). Returns the values when every argument is accepted.
std::optional<run_parameters> parse_arguments(int argc, const char* const* argv, std::ostream& out,
                                              std::ostream& err);

// The whole simulator: arguments, echo, run, report. Returns the exit status:
// -1 for a refused command line, 1 when the run stopped on an internal
// inconsistency, 0 after a report. A long run shows its progress on `err`
// when that is a terminal.
int run_simulator(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                  bool err_is_terminal = false);

}  // namespace resmac
