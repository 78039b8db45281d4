/*
 * Checks the order in which start_order puts the runs of a plan, using expected_cost as the
 * measure. A small cheap group may go first, the rest follows from the longest to the shortest,
 * and equal costs keep plan order. The result points into plan.runs, so the plan must outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "study/plan/study_file.hpp"
#include "study/plan/study_plan.hpp"
#include "study/running/runner.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// Reduces an order to its costs, so that std::is_sorted can check it; with std::greater equal
// neighbours pass.
std::vector<double> costs_in_order(const std::vector<const planned_run*>& order) {
    std::vector<double> costs;
    for (const planned_run* run : order) costs.push_back(expected_cost(run->parameters));
    return costs;
}

study_plan plan_of(const std::string& sweep_and_replications) {
    return plan_study(parse_study(std::string(testing::quick_base) + sweep_and_replications, "s"));
}

TEST(start_order, the_cheapest_runs_within_a_32nd_of_the_work_go_first_then_the_longest) {
    // Runs of 5 users cost a tenth of those of 50, and hold some 1 % of the work.
    const study_plan plan = plan_of("[sweep]\nN-user = [5, 50, 51, 52, 53, 54, 55, 56, 57, 58]\n"
                                    "arrival_rate = [20, 100, 400]\n[replications]\ncount = 4\n");
    const std::vector<const planned_run*> order = start_order(plan.runs);
    // The set drops duplicates, so its size shows that no run is left out. The plan holds 10 * 3 *
    // 4 = 120 runs.
    ASSERT_EQ(std::set<const planned_run*>(order.begin(), order.end()).size(), plan.runs.size());
    const std::vector<double> costs = costs_in_order(order);
    const std::size_t cheap = 3 * 4;  // the runs of 5 users
    for (std::size_t i = 0; i < cheap; ++i) EXPECT_EQ(order[i]->parameters.num_users, 5) << i;
    EXPECT_TRUE(std::is_sorted(costs.begin() + cheap, costs.end(), std::greater<>())) << "longest first after them";

    // Longer runs that would take more than a 32nd of the work stay in their place.
    const study_plan even = plan_of("[sweep]\nN-user = [5, 10]\n[replications]\ncount = 4\n");
    // With cost roughly in step with the number of users, a run of 5 users is about 1/12 of this
    // work (4 * 1 + 4 * 2 parts). Even one exceeds a 32nd, so no cheap group goes first.
    const std::vector<double> even_costs = costs_in_order(start_order(even.runs));
    EXPECT_TRUE(std::is_sorted(even_costs.begin(), even_costs.end(), std::greater<>()));
}

TEST(start_order, runs_of_the_same_cost_keep_plan_order) {
    const study_plan plan = plan_of("[replications]\ncount = 100\n");
    // The hundred replications share one set of parameters and so one cost. Comparing addresses
    // catches any swap among them, which comparing costs could not.
    const std::vector<const planned_run*> order = start_order(plan.runs);
    ASSERT_EQ(order.size(), plan.runs.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], &plan.runs[i]) << i;
}

}  // namespace
}  // namespace resmac::study
