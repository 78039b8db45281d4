#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "model/core/results.hpp"
#include "study/store/result_store.hpp"
#include "study/plan/precision_decision.hpp"
#include "study/plan/study_plan.hpp"
#include "study/reports/distribution_table.hpp"
#include "study/statistics/t_interval.hpp"

namespace resmac::study {

struct point_summary {
    std::size_t point = 0;
    std::size_t runs_done = 0;
    std::size_t runs_failed = 0;
    std::array<interval, figure_count> figures{};
    // By distribution: one list of intervals per re-attempt for the frame
    // offsets, a single list otherwise; entry k is the distribution's index first_index + k.
    std::array<std::vector<std::vector<interval>>, distribution_count> distributions{};
    std::optional<point_decision> precision;  // where the point stands, in a study with a precision target
};

// Gives each summary its point's decision (none for a fixed count).
void attach_decisions(std::vector<point_summary>& summaries, const std::vector<point_decision>& decisions);

// One summary per point of the plan, from the stored runs of its replications
// in replication order, whatever order they were stored in. Only the columns
// of `figures` are read (the others keep n = 0), and the distributions only
// when asked for: without them a point is read twice and nothing is held,
// with them the samples of one point are held while it is summarised.
std::vector<point_summary> summarise(const study_plan& plan, result_store& store, const std::vector<figure>& figures,
                                     bool distributions = false);

}  // namespace resmac::study
