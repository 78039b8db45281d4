#pragma once

#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include "model/core/parameters.hpp"

namespace resmac::python {

// A parameter's keyword in Python: its study name with '-' written '_' ("N_user").
std::string keyword_of(std::string_view study_name);

// Turns simulate()'s keywords into the eleven values, judged as the simulator
// judges its command line. Missing, unknown and mistyped keywords raise
// TypeError (a whole-number parameter takes an int, never a float); a refused
// value raises ValueError with the simulator's own line, the first refusal in
// command-line order; R of 100 or more issues the simulator's notice as an
// UnlimitedAttemptsWarning, as the simulator does before it checks what follows.
// The messages name `caller`, the Python function that takes the keywords.
run_parameters accepted_parameters(const pybind11::dict& keywords, pybind11::handle unlimited_warning,
                                   std::string_view caller = "simulate");

}  // namespace resmac::python
