#pragma once

#include <pybind11/pybind11.h>

namespace resmac::python {

// simulate(), its Result class, the tables of parameters and figures, and the
// warning that announces a run without a limit on the attempts.
void define_simulation(pybind11::module_& module);

}  // namespace resmac::python
