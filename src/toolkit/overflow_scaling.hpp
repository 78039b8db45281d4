#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace resmac {

// Runs `interval(samples, out)`; where a result overflows although every
// sample is finite, runs it again on the samples divided by a power of two
// that brings the largest below 1, and scales the results back. Powers of two
// scale every step of a mean and a spread exactly, so only the overflow goes
// away and results that were finite stay as they were.
template <typename Interval>
void interval_without_overflow(const double* x, std::size_t n, double* out, std::size_t results, Interval interval) {
    const auto finite = [](const double* values, std::size_t count) {
        return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
    };
    interval(x, out);
    if (finite(out, results) || !finite(x, n)) return;
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(x[i]));
    int exponent = 0;
    std::frexp(largest, &exponent);
    std::vector<double> scaled(x, x + n);
    for (double& v : scaled) v = std::ldexp(v, -exponent);
    interval(scaled.data(), out);
    for (std::size_t i = 0; i < results; ++i) out[i] = std::ldexp(out[i], exponent);
}

}  // namespace resmac
