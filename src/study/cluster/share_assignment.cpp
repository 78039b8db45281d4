/*
 * Runs are spread over shares by a greedy rule, the costliest first, and runs_of_share() picks one
 * share's runs out of that full assignment.
 */
#include "study/cluster/share_assignment.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

#include "study/running/runner.hpp"

namespace resmac::study {
std::vector<std::size_t> assign_shares(const study_plan& plan, std::size_t count) {
    std::vector<std::size_t> order(plan.runs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<double> cost(plan.runs.size());
    for (std::size_t i = 0; i < plan.runs.size(); ++i) cost[i] = expected_cost(plan.runs[i].parameters);
    // Indices are sorted, not runs, so that results can be stored in plan order; the stable sort
    // keeps equal costs in that order on every machine.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });

    // The least loaded share on top; among equal loads the lowest index.
    using load = std::pair<double, std::size_t>;
    std::priority_queue<load, std::vector<load>, std::greater<load>> shares;
    for (std::size_t s = 0; s < count; ++s) shares.push({0.0, s});
    std::vector<std::size_t> share_of(plan.runs.size());
    // With costs 5, 3, 3, 2 and two shares, run 0 goes to share 0, runs 1 and 2 to share 1 (3 is
    // less than 5), and run 3 to share 0 (5 is less than 6): totals 7 and 6. A plan with runs
    // needs a count of at least 1, as top() needs an entry.
    for (const std::size_t run : order) {
        auto [total, share] = shares.top();
        shares.pop();
        share_of[run] = share;
        shares.push({total + cost[run], share});
    }
    return share_of;
}

std::vector<planned_run> runs_of_share(const study_plan& plan, const share_slice& share) {
    const std::vector<std::size_t> share_of = assign_shares(plan, share.count);
    std::vector<planned_run> runs;
    for (std::size_t i = 0; i < plan.runs.size(); ++i)
        if (share_of[i] == share.index) runs.push_back(plan.runs[i]);
    return runs;
}

}  // namespace resmac::study
