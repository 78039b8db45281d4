#pragma once

// Two result sets held against each other, point by point and figure by
// figure: the replications of two studies by Welch's t-test with Holm's
// correction over every test, or a study against the analytic model by a
// relative tolerance.

#include <cstddef>
#include <optional>
#include <vector>

#include "study/compare/point_matching.hpp"
#include "study/reports/model_beside.hpp"
#include "study/reports/summary.hpp"
#include "study/statistics/welch_test.hpp"

namespace resmac::study {

struct difference_row {
    std::size_t point_a = 0, point_b = 0;
    figure f{};
    interval a, b;
    std::optional<welch_result> test;  // none with fewer than two numbers on a side
    double adjusted_p = 1;             // Holm's, over every test made
    bool significant = false;          // adjusted_p <= alpha
};

// Every matched point and figure where both sides have a mean; the
// intervals of the differences at level 1 - alpha.
std::vector<difference_row> compare_results(const point_pairs& pairs, const std::vector<point_summary>& a,
                                            const std::vector<point_summary>& b, const std::vector<figure>& figures,
                                            double alpha);

struct model_row {
    std::size_t point = 0;
    figure f{};
    interval simulated;
    model_check check;
    bool outside_tolerance = false;  // |relative difference| > tolerance
};

// Every point and figure where the simulation has a mean and the model a value.
std::vector<model_row> compare_with_model(const std::vector<point_summary>& summaries,
                                          const std::vector<std::optional<model_prediction>>& predictions,
                                          const std::vector<figure>& figures, double tolerance);

}  // namespace resmac::study
