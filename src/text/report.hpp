#pragma once

#include <ostream>

#include "model/core/results.hpp"

namespace resmac {

// Writes the report of a completed run in its fixed format: the labelled
// figures, the distribution of uncollided requests per frame, the frame
// offsets per re-attempt and the per-attempt shares. Every line is flushed.
void print_report(std::ostream& out, const run_results& results);

}  // namespace resmac
