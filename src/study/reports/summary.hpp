#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <vector>

#include "model/results.hpp"
#include "study/store/result_store.hpp"
#include "study/plan/study_plan.hpp"

namespace resmac::study {

// Mean of the samples that are numbers, with the half-width of its 95%
// confidence interval from Student's t with n - 1 degrees of freedom.
struct interval {
    double mean = std::numeric_limits<double>::quiet_NaN();        // NaN when n = 0
    double half_width = std::numeric_limits<double>::quiet_NaN();  // NaN when n < 2
    std::size_t n = 0;
};

// NaN samples are left out; n counts the others.
interval t_interval(const std::vector<double>& samples);

struct point_summary {
    std::size_t point = 0;
    std::size_t runs_done = 0;
    std::size_t runs_failed = 0;
    std::array<interval, figure_count> figures{};
};

// One summary per point of the plan, from the stored runs that belong to it.
std::vector<point_summary> summarise(const study_plan& plan, const std::vector<run_record>& stored);

// The stored runs of the plan, in plan order; runs not stored yet are absent.
std::vector<std::pair<const planned_run*, const run_record*>> match_runs(const study_plan& plan,
                                                                        const std::vector<run_record>& stored);

}  // namespace resmac::study
