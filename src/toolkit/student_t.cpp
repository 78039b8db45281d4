#include "toolkit/student_t.hpp"

#include <cmath>
#include <cstddef>

#include <boost/math/distributions/students_t.hpp>

#include "toolkit/interval_scaling.hpp"

namespace resmac {

namespace {

// A level so close to 1 that 1 - (1 - level) / 2 rounds to 1 asks for the
// quantile at 1, which is infinite: the policy makes the quantile infinity
// instead of an exception, and the half-width is then not finite, as any
// other result beyond double precision.
using infinite_on_overflow = boost::math::policies::policy<
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>>;

}  // namespace

double student_t_half_width(double sd, double n, double level) {
    const boost::math::students_t_distribution<double, infinite_on_overflow> distribution(n - 1);
    return boost::math::quantile(distribution, 1 - (1 - level) / 2) * sd / std::sqrt(n);
}

void t_interval(const double* x, int n, double level, double* out) {
    const auto count = static_cast<std::size_t>(n);
    interval_in_double_range(x, count, out, 3, [&](const double* samples, double* result) {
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
