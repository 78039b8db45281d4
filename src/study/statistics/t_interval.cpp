/*
 * Computes a Student's t interval in two passes over the samples: the first fixes the sum and
 * count, the second adds up squared deviations from the finished mean. Both passes skip NaN, so
 * the count matches the deviations summed.
 */
#include "study/statistics/t_interval.hpp"

#include <cmath>

#include "toolkit/student_t.hpp"

namespace resmac::study {

void interval_accumulator::add(double sample) {
    if (std::isnan(sample)) return;
    sum_ += sample;
    ++n_;
}

void interval_accumulator::add_to_spread(double sample) {
    if (std::isnan(sample)) return;
    const double mean = sum_ / static_cast<double>(n_);
    squares_ += (sample - mean) * (sample - mean);
}

interval interval_accumulator::result() const {
    interval result;
    result.n = n_;
    if (n_ == 0) return result;
    const double n = static_cast<double>(n_);
    result.mean = sum_ / n;
    if (n_ < 2) return result;
    // For samples 1, 2, 3 the squares add up to 2 and n - 1 is 2, so sd is 1.
    const double sd = std::sqrt(squares_ / (n - 1));
    // An infinite sample leaves the spread undefined; so is the interval.
    if (!std::isfinite(sd)) return result;
    result.sd = sd;
    result.half_width = student_t_half_width(sd, n, 0.95);
    return result;
}

interval t_interval(const std::vector<double>& samples) {
    interval_accumulator accumulator;
    for (double x : samples) accumulator.add(x);
    if (accumulator.needs_spread())
        for (double x : samples) accumulator.add_to_spread(x);
    return accumulator.result();
}

}  // namespace resmac::study
