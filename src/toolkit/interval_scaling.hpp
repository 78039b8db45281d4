#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace resmac {

// Samples whose largest magnitude is below 2^this are rescaled before their
// spread is formed. A deviation from the mean can be as small as the largest
// sample times 2^-53; squared, it falls below the smallest normal double
// (2^-1022), loses digits and soon vanishes, once the largest sample is below
// about 2^-458. The threshold keeps well clear of that.
inline constexpr int smallest_unscaled_exponent = -400;

// Runs `interval(samples, out)` on samples that keep every step of a mean and
// a spread within double range: where a result overflows although every
// sample is finite, it runs again on the samples divided by a power of two
// that brings the largest below 1, and scales the results back; samples so
// small that the squares of their deviations would underflow are multiplied
// by a power of two that brings the largest up to [0.5, 1) first. Powers of
// two scale every step of a mean and a spread exactly, so only the overflow or
// the underflow goes away, and the results of all other samples are those of
// the plain computation.
template <typename Interval>
void interval_in_double_range(const double* x, std::size_t n, double* out, std::size_t results,
                              Interval interval) {
    const auto finite = [](const double* values, std::size_t count) {
        return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
    };
    if (!finite(x, n)) {
        interval(x, out);
        return;
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(x[i]));
    int exponent = 0;
    std::frexp(largest, &exponent);
    const bool squares_underflow = largest > 0.0 && exponent < smallest_unscaled_exponent;
    if (!squares_underflow) {
        interval(x, out);
        if (finite(out, results)) return;
    }
    std::vector<double> scaled(x, x + n);
    for (double& v : scaled) v = std::ldexp(v, -exponent);
    interval(scaled.data(), out);
    for (std::size_t i = 0; i < results; ++i) out[i] = std::ldexp(out[i], exponent);
}

}  // namespace resmac
