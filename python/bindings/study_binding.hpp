#pragma once

#include <pybind11/pybind11.h>

namespace resmac::python {

// The stored runs of a study as columns, the summary's interval, and the
// StudyError that carries the study tool's own message.
void define_study(pybind11::module_& module);

}  // namespace resmac::python
