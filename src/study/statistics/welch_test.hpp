#pragma once

#include <optional>
#include <vector>

#include "study/statistics/t_interval.hpp"

namespace resmac::study {

// Welch's two-sample t-test of mean(b) - mean(a), for samples with possibly
// unequal variances: t = d / sqrt(s_a^2 / n_a + s_b^2 / n_b) with the
// Welch-Satterthwaite degrees of freedom.
struct welch_result {
    double difference = 0;       // mean of b minus mean of a
    double half_width = 0;       // of the two-sided interval of the difference at the level asked
    double p_value = 1;          // two-sided
    double degrees_of_freedom = 0;
};

// None when either side has fewer than two samples or an undefined spread.
// Two samples without spread: p = 1 when their means agree, 0 otherwise.
std::optional<welch_result> welch_test(const interval& a, const interval& b, double level);

// Holm's step-down adjustment of p-values for testing them all at once: the
// i-th smallest becomes the largest of (m - j + 1) p_(j) over j <= i, at most
// 1. Same order as given.
std::vector<double> holm_adjusted(const std::vector<double>& p_values);

}  // namespace resmac::study
