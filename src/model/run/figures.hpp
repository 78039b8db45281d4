#pragma once

#include "model/system/mac_system.hpp"
#include "model/core/parameters.hpp"
#include "model/core/results.hpp"

namespace resmac {

// Reduces the accumulators of a finished run to the figures of its report.
run_results collect_results(const mac_system& system, const run_parameters& parameters, double events_executed);

}  // namespace resmac
