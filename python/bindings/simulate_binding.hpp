#pragma once

#include <pybind11/pybind11.h>

#include "model/core/series.hpp"

namespace resmac::python {

// simulate(), its Result class, the tables of parameters and figures, and the
// warning that announces a run without a limit on the attempts.
void define_simulation(pybind11::module_& module);

// A time series as numpy columns by name: interval, start (s), departed,
// total_delay_sum (s), requests, collided, queued.
pybind11::dict series_columns(const run_series& series);

}  // namespace resmac::python
