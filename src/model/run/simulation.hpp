#pragma once

#include "model/core/parameters.hpp"
#include "model/run/progress_listener.hpp"
#include "model/core/results.hpp"

namespace resmac {

// Runs one simulation from validated parameters and returns its figures.
// Self-contained: the run owns its random generator and all its state, so
// runs may proceed on several threads at once.
// A listener, when given, hears every so many events how far the run has got.
run_results simulate(const run_parameters& parameters, progress_listener* listener = nullptr);

}  // namespace resmac
