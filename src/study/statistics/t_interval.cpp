#include "study/statistics/t_interval.hpp"

#include <cmath>

#include <boost/math/distributions/students_t.hpp>

namespace resmac::study {

interval t_interval(const std::vector<double>& samples) {
    interval result;
    double sum = 0;
    for (double x : samples)
        if (!std::isnan(x)) {
            sum += x;
            ++result.n;
        }
    if (result.n == 0) return result;
    const double n = static_cast<double>(result.n);
    result.mean = sum / n;
    if (result.n < 2) return result;
    double squares = 0;
    for (double x : samples)
        if (!std::isnan(x)) squares += (x - result.mean) * (x - result.mean);
    const double sd = std::sqrt(squares / (n - 1));
    // An infinite sample leaves the spread undefined; so is the interval.
    if (!std::isfinite(sd)) return result;
    const boost::math::students_t distribution(n - 1);
    result.half_width = boost::math::quantile(distribution, 0.975) * sd / std::sqrt(n);
    return result;
}

}  // namespace resmac::study
