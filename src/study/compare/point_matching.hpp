#pragma once

// Which points of two studies stand for the same parameters.

#include <cstddef>
#include <utility>
#include <vector>

#include "study/plan/study_plan.hpp"

namespace resmac::study {

struct point_pairs {
    std::vector<std::pair<std::size_t, std::size_t>> matched;  // (point of A, point of B), in A's order
    std::vector<std::size_t> only_a, only_b;
    // Parameters that are the same at every point of each study yet differ
    // between them (k-data-slot 4 in one, 5 in the other): the difference compared.
    std::vector<std::size_t> differing;
};

// Points match when every parameter that varies over the points of either
// study has the same value in both. The seed is never matched: replications
// differ in it anyway.
point_pairs match_points(const study_plan& a, const study_plan& b);

}  // namespace resmac::study
