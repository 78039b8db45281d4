/*
 * Compares two means from their interval summaries alone, without the samples, and adjusts a set
 * of p-values for being tested together.
 */
#include "study/statistics/welch_test.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <boost/math/distributions/students_t.hpp>

namespace resmac::study {

std::optional<welch_result> welch_test(const interval& a, const interval& b, double level) {
    if (a.n < 2 || b.n < 2 || !std::isfinite(a.sd) || !std::isfinite(b.sd)) return std::nullopt;
    if (!std::isfinite(a.mean) || !std::isfinite(b.mean)) return std::nullopt;
    welch_result r;
    r.difference = b.mean - a.mean;
    const double va = a.sd * a.sd / static_cast<double>(a.n);
    const double vb = b.sd * b.sd / static_cast<double>(b.n);
    const double se2 = va + vb;
    // Without spread the divisions below would be 0 / 0, so the p-value is set directly and
    // half_width stays 0.
    if (se2 == 0) {
        r.p_value = r.difference == 0 ? 1.0 : 0.0;
        r.degrees_of_freedom = static_cast<double>(a.n + b.n - 2);
        return r;
    }
    // With 10 samples on each side and equal variances this gives 18, the same as n_a + n_b - 2.
    r.degrees_of_freedom =
        se2 * se2 / (va * va / static_cast<double>(a.n - 1) + vb * vb / static_cast<double>(b.n - 1));
    const boost::math::students_t t(r.degrees_of_freedom);
    const double se = std::sqrt(se2);
    r.p_value = 2 * boost::math::cdf(boost::math::complement(t, std::abs(r.difference) / se));
    // The error is split between both tails: level 0.95 takes the 0.975 quantile.
    r.half_width = boost::math::quantile(t, 1 - (1 - level) / 2) * se;
    return r;
}

std::vector<double> holm_adjusted(const std::vector<double>& p) {
    std::vector<std::size_t> order(p.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return p[i] < p[j]; });
    std::vector<double> adjusted(p.size());
    double running = 0;
    const double m = static_cast<double>(p.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        // The running maximum keeps adjusted values in the order of the raw ones: 0.01, 0.04, 0.03
        // become 0.03, 0.06, 0.06, where 0.04 alone would have stayed at 0.04.
        running = std::max(running, std::min(1.0, (m - static_cast<double>(rank)) * p[order[rank]]));
        adjusted[order[rank]] = running;
    }
    return adjusted;
}

}  // namespace resmac::study
