#pragma once

#include <vector>

#include <pybind11/numpy.h>

namespace resmac::python {

// A numpy array holding a copy of `values`.
inline pybind11::array_t<double> numpy_array(const std::vector<double>& values) {
    return pybind11::array_t<double>(static_cast<pybind11::ssize_t>(values.size()), values.data());
}

}  // namespace resmac::python
