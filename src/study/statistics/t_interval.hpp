#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace resmac::study {

// Mean of the samples that are numbers, with the half-width of its 95%
// confidence interval from Student's t with n - 1 degrees of freedom.
struct interval {
    double mean = std::numeric_limits<double>::quiet_NaN();        // NaN when n = 0
    double half_width = std::numeric_limits<double>::quiet_NaN();  // NaN when n < 2
    std::size_t n = 0;
};

// NaN samples are left out; n counts the others. The samples are summed in
// the order given, so the same samples in the same order give the same bits.
interval t_interval(const std::vector<double>& samples);

}  // namespace resmac::study
