#include "toolkit/student_t.hpp"

#include <cmath>
#include <cstddef>

#include <boost/math/distributions/students_t.hpp>

#include "toolkit/overflow_scaling.hpp"

namespace resmac {

double student_t_half_width(double sd, double n, double level) {
    const boost::math::students_t distribution(n - 1);
    return boost::math::quantile(distribution, 1 - (1 - level) / 2) * sd / std::sqrt(n);
}

void t_interval(const double* x, int n, double level, double* out) {
    const auto count = static_cast<std::size_t>(n);
    interval_without_overflow(x, count, out, 3, [&](const double* samples, double* result) {
        double sum = 0.0;
        for (std::size_t i = 0; i < count; ++i) sum += samples[i];
        const double mean = sum / n;
        double squares = 0.0;
        for (std::size_t i = 0; i < count; ++i) squares += (samples[i] - mean) * (samples[i] - mean);
        const double half_width = student_t_half_width(std::sqrt(squares / (n - 1)), n, level);
        result[0] = mean;
        result[1] = mean - half_width;
        result[2] = mean + half_width;
    });
}

}  // namespace resmac
