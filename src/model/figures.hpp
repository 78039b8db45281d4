#pragma once

#include "model/mac_system.hpp"
#include "model/parameters.hpp"
#include "model/results.hpp"

namespace resmac {

// Reduces the accumulators of a finished run to the figures of its report.
run_results collect_results(const mac_system& system, const run_parameters& parameters, double events_executed);

}  // namespace resmac
