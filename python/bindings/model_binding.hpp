#pragma once

#include <pybind11/pybind11.h>

namespace resmac::python {

// model(), its Prediction class, and the tests compare() makes: Welch's
// t-test and Holm's adjustment, the same functions resmac-study compare uses.
// Needs define_simulation first, for UnlimitedAttemptsWarning.
void define_model(pybind11::module_& module);

}  // namespace resmac::python
