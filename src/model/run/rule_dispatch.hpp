#pragma once

#include "model/core/parameters.hpp"
#include "model/core/results.hpp"
#include "model/run/progress_listener.hpp"
#include "model/run/simulation.hpp"

namespace resmac {

// Whether a run uses the model's own rules throughout: binary-exponential
// backoff, random-order grants, Poisson traffic and no request errors.
bool uses_model_rules(const run_parameters& parameters);

// Runs a simulation with the rules its parameters name. The choice is made
// here, once: every combination of rules is a compiled instantiation of the
// driver with its rules inlined, so no event asks which rule applies. Runs
// of other rules than the model's own use the calendar queue at every size.
run_results simulate_with_chosen_rules(const run_parameters& parameters, progress_listener* listener,
                                       series_recording series);

}  // namespace resmac
