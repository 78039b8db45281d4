/*
 * Fills the _resmac extension when Python imports it, calling define_simulation ahead of
 * define_model, which relies on a type made there.
 */
#include <pybind11/pybind11.h>

#include "model_binding.hpp"
#include "simulate_binding.hpp"
#include "study_binding.hpp"

PYBIND11_MODULE(_resmac, module) {
    module.doc() = "The compiled part of the resmac package: the simulator and the study results.";
    resmac::python::define_simulation(module);
    resmac::python::define_study(module);
    resmac::python::define_model(module);
}
