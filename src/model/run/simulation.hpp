#pragma once

#include "model/core/parameters.hpp"
#include "model/run/progress_listener.hpp"
#include "model/core/results.hpp"

namespace resmac {

// Runs one simulation from validated parameters and returns its figures.
// Self-contained: the run owns its random generator and all its state, so
// runs may proceed on several threads at once.
// A listener, when given, hears every so many events how far the run has got.
// A run asked for its time series (every `series_frames` frames from time 0)
// returns it in `series`; its figures are those of the same run without.
enum class series_recording { off, on };
run_results simulate(const run_parameters& parameters, progress_listener* listener = nullptr,
                     series_recording series = series_recording::off);

}  // namespace resmac
