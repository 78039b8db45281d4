#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "study/plan/study_plan.hpp"

namespace resmac::study {

// Share `index` (0-based) of `count` shares of a study.
struct share_slice {
    std::size_t index = 0;
    std::size_t count = 1;
};

inline constexpr std::size_t max_share_count = 1'000'000;

// The share of every run, in plan order: the runs, longest first by their
// expected cost (plan order among equals), each go to the share with the least
// cost so far (the lowest index among equals). It depends on the plan alone,
// so every machine computes the same assignment.
std::vector<std::size_t> assign_shares(const study_plan& plan, std::size_t count);

// The runs of one share, in plan order.
std::vector<planned_run> runs_of_share(const study_plan& plan, const share_slice& share);

}  // namespace resmac::study
