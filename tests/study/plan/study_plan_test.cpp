/*
 * Checks how a parsed study is expanded into points and runs. plan_study forms the product of the
 * swept factors and gives each point its replications, with seeds counting down from the first
 * one; studies that cannot be run or are too large are refused with a study_error. For a study
 * with a precision target, set_replications changes the number of runs per point and point_index
 * finds the point a run belongs to. The helpers append a tail to testing::quick_base and return
 * its plan or its refusal.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/tables/validation.hpp"
#include "text/argument_messages.hpp"
#include "study/plan/study_plan.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

study_plan plan_of(const std::string& tail) {
    return plan_study(parse_study(std::string(testing::quick_base) + tail, "study.toml"));
}

// Reading and planning are covered together, so the result does not show which of the two refused
// the study.
std::string refusal_of(const std::string& tail) {
    try {
        plan_of(tail);
    } catch (const study_error& error) {
        return error.what();
    }
    return "(accepted)";
}

// The result of find_parameter is dereferenced without a check, so the name must be that of a
// known parameter.
double value(const study_point& point, const char* name) { return point.values[*find_parameter(name)]; }

TEST(study_plan, expands_the_product_with_the_last_axis_fastest) {
    const study_plan plan = plan_of("[sweep]\nN-user = [3, 7, 9]\narrival_rate = [50, 80]\n");
    ASSERT_EQ(plan.points.size(), 6u);
    // Point p takes N-user number p / 2 and arrival_rate number p % 2, both from 0: point 3 has
    // N-user 7 and arrival_rate 80.
    const double expected[][2] = {{3, 50}, {3, 80}, {7, 50}, {7, 80}, {9, 50}, {9, 80}};
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        EXPECT_EQ(value(plan.points[p], "N-user"), expected[p][0]) << "point " << p;
        EXPECT_EQ(value(plan.points[p], "arrival_rate"), expected[p][1]) << "point " << p;
        EXPECT_EQ(value(plan.points[p], "buffer_size"), 10) << "unswept values come from [base]";
    }
    EXPECT_EQ(describe_point(plan, 3), "point 3 (N-user = 7, arrival_rate = 80)");
}

// The points whose rules do not use a swept value hold it at its default, so
// the Poisson points of a sweep over on_time are one point each, not three.
TEST(study_plan, a_value_the_rules_ignore_is_held_at_its_default_and_its_points_are_one) {
    const study_plan plan = plan_of(
        "[sweep]\nbackoff = [\"binary-exponential\", \"linear\"]\ntraffic = [\"poisson\", \"on-off\"]\n"
        "on_time = [0.05, 0.1, 0.2]\n");
    ASSERT_EQ(plan.points.size(), 8u);  // per backoff rule: one Poisson point, three on-off ones
    EXPECT_EQ(describe_point(plan, 0), "point 0 (backoff = binary-exponential, traffic = poisson, on_time = n/a)");
    EXPECT_EQ(describe_point(plan, 2), "point 2 (backoff = binary-exponential, traffic = on-off, on_time = 0.1)");
    EXPECT_EQ(describe_point(plan, 4), "point 4 (backoff = linear, traffic = poisson, on_time = n/a)");
    EXPECT_EQ(value(plan.points[0], "on_time"), 1) << "held at the default";
    // A rule is held as its place in the list binary-exponential, constant, linear, exponential,
    // counted from 0, so linear is 2.
    EXPECT_EQ(value(plan.points[5], "backoff"), 2);
    EXPECT_EQ(plan.runs.size(), 8u);
    EXPECT_EQ(describe_run(plan.runs[5].parameters, 0),
              "the run 8 3 5 5 4 6 10 100 -1 0.1 0.5 with backoff = linear, traffic = on-off, on_time = 0.05 "
              "(replication 0)");
}

TEST(study_plan, a_lock_step_group_is_one_factor_placed_where_its_first_key_stands) {
    // The group's first key comes before W_0 in the file, so the group is the
    // outer wheel and W_0 turns fastest; N-user and arrival_rate keep their pairing.
    const study_plan plan = plan_of(
        "[sweep]\ntogether = { arrival_rate = [1000, 100, 10], N-user = [10, 100, 1000] }\nW_0 = [4, 8]\n");
    ASSERT_EQ(plan.points.size(), 6u);
    // The columns are N-user, arrival_rate and W_0, while describe_point names them in the order
    // of the file.
    const double expected[][3] = {{10, 1000, 4},  {10, 1000, 8},  {100, 100, 4},
                                  {100, 100, 8}, {1000, 10, 4}, {1000, 10, 8}};
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        EXPECT_EQ(value(plan.points[p], "N-user"), expected[p][0]) << "point " << p;
        EXPECT_EQ(value(plan.points[p], "arrival_rate"), expected[p][1]) << "point " << p;
        EXPECT_EQ(value(plan.points[p], "W_0"), expected[p][2]) << "point " << p;
    }
    EXPECT_EQ(describe_point(plan, 2), "point 2 (arrival_rate = 100, N-user = 100, W_0 = 4)");
}

TEST(study_plan, a_lock_step_table_after_the_sweep_is_the_last_factor) {
    const study_plan plan =
        plan_of("[sweep]\nW_0 = [4, 8]\n[sweep.together]\nN-user = [3, 7]\narrival_rate = [70, 30]\n");
    ASSERT_EQ(plan.points.size(), 4u);
    // The group comes last and turns fastest: point 1 keeps W_0 = 4 and takes the second pair,
    // point 2 moves to W_0 = 8 with the first pair.
    EXPECT_EQ(value(plan.points[1], "W_0"), 4);
    EXPECT_EQ(value(plan.points[1], "N-user"), 7);
    EXPECT_EQ(value(plan.points[1], "arrival_rate"), 30);
    EXPECT_EQ(value(plan.points[2], "W_0"), 8);
    EXPECT_EQ(value(plan.points[2], "N-user"), 3);
}

TEST(study_plan, runs_go_point_by_point_with_the_same_seeds_at_every_point) {
    const study_plan plan = plan_of("[sweep]\nN-user = [3, 7]\n[replications]\ncount = 3\nseed = -5\n");
    ASSERT_EQ(plan.runs.size(), 6u);
    for (std::size_t i = 0; i < plan.runs.size(); ++i) {
        const planned_run& run = plan.runs[i];
        // With 3 runs per point, run 4 is replication 1 of point 1 and has the seed -6, the same
        // as run 1, which is replication 1 of point 0.
        EXPECT_EQ(run.point, i / 3);
        EXPECT_EQ(run.replication, static_cast<int>(i % 3));
        EXPECT_EQ(run.parameters.seed, -5 - run.replication);
        EXPECT_EQ(run.parameters.num_users, run.point == 0 ? 3 : 7);
    }
}

TEST(study_plan, a_swept_seed_starts_the_replications_of_its_point) {
    const study_plan plan = plan_of("[sweep]\nseed = [-1, -100]\n[replications]\ncount = 2\n");
    ASSERT_EQ(plan.runs.size(), 4u);
    EXPECT_EQ(plan.runs[0].parameters.seed, -1);
    EXPECT_EQ(plan.runs[1].parameters.seed, -2);
    EXPECT_EQ(plan.runs[2].parameters.seed, -100);
    EXPECT_EQ(plan.runs[3].parameters.seed, -101);
}

TEST(study_plan, a_study_without_a_sweep_is_one_point) {
    const study_plan plan = plan_of("[replications]\ncount = 4\n");
    // The product of no factors has one element, the base itself.
    EXPECT_EQ(plan.points.size(), 1u);
    EXPECT_EQ(plan.runs.size(), 4u);
    EXPECT_EQ(describe_point(plan, 0), "point 0");
}

TEST(study_plan, refused_points_get_the_simulators_own_line) {
    // The expected text comes from the model's own check of a run with N-user set to 0, so a
    // change of its wording needs no change here.
    run_parameters refused = plan_of("").runs[0].parameters;
    refused.num_users = 0;
    EXPECT_EQ(refusal_of("[sweep]\nN-user = [5, 0]\n"),
              "study.toml: point 1 (N-user = 0): " + refusal_line(*first_refusal(refused)));
    EXPECT_EQ(refusal_of("[replications]\nseed = 0\n"), "study.toml: point 0: Seed must be a negative number");
    EXPECT_EQ(refusal_of("[sweep]\nsimulation-time = [0.5, 0.05]\n"),
              "study.toml: point 1 (simulation-time = 0.05): simulation time cannot be smaller than transient time!");
    // A point whose run could never end is refused before any run starts.
    EXPECT_EQ(refusal_of("[sweep]\narrival_rate = [200, 1.5e308]\n"),
              "study.toml: point 1 (arrival_rate = 1.5e+308): Invalid input for arrival rate (1/arrival_rate is "
              "below 2^-40 of the simulation time):1.5e+308");
    // Near 1e300 neighbouring doubles lie far more than 0.001 apart, so adding a frame would leave
    // a clock of that size where it is.
    EXPECT_EQ(refusal_of("[sweep]\nsimulation-time = [1e300]\n"),
              "study.toml: point 0 (simulation-time = 1e+300): Invalid input for simulation time (the 1 ms frame "
              "step is below 2^-40 of it):1e+300");
}

TEST(study_plan, seeds_must_stay_within_32_bits_for_every_replication) {
    // Replication 2 needs -2147483647 - 2 = -2147483649, one below the smallest 32-bit integer.
    // With two replications the lowest seed is -2147483648, which still fits.
    EXPECT_EQ(refusal_of("[replications]\ncount = 3\nseed = -2147483647\n"),
              "study.toml: point 0: replication 2 would need the seed -2147483649, below the 32-bit range");
    EXPECT_EQ(refusal_of("[replications]\ncount = 2\nseed = -2147483647\n"), "(accepted)");
}

// Two points with 2 to 6 replications each; at the maximum their seeds run from -5 down to -10.
const char* const precision_tail =
    "[sweep]\nN-user = [3, 7]\n[replications]\nprecision = 0.1\nfigures = [\"z\"]\nmin = 2\nmax = 6\nbatch = 3\n"
    "seed = -5\n";

TEST(study_plan, a_precision_study_starts_with_min_and_grows_point_by_point) {
    study_plan plan = plan_of(precision_tail);
    ASSERT_EQ(plan.runs.size(), 4u);
    EXPECT_EQ(plan.points[0].replications, 2);
    // The counts are given per point, and the runs are laid out anew: run 2 was replication 0 of
    // point 1 and is now replication 2 of point 0. An index into runs therefore does not keep its
    // meaning across this call.
    set_replications(plan, {5, 2});
    ASSERT_EQ(plan.runs.size(), 7u);
    for (std::size_t i = 0; i < plan.runs.size(); ++i) {
        EXPECT_EQ(plan.runs[i].point, i < 5 ? 0u : 1u);
        EXPECT_EQ(plan.runs[i].replication, static_cast<int>(i < 5 ? i : i - 5));
        EXPECT_EQ(plan.runs[i].parameters.seed, -5 - plan.runs[i].replication) << "seed base minus i";
    }
    // Never below the first round nor above the maximum.
    set_replications(plan, {0, 1000});
    EXPECT_EQ(plan.points[0].replications, 2);
    EXPECT_EQ(plan.points[1].replications, 6);
}

TEST(study_plan, finds_the_point_of_a_run_by_its_arguments) {
    const study_plan plan = plan_of(precision_tail);
    const point_index points(plan);
    run_identity run{plan.points[1].values, 0};
    EXPECT_EQ(points.point_of(run), 1u);
    // Replication 5 has the seed -10. It is found although the plan holds only 2 runs per point so
    // far, because the bound is the maximum of 6, numbered 0 to 5.
    run.values[index_of(parameter_id::seed)] -= 5;
    run.replication = 5;
    EXPECT_EQ(points.point_of(run), 1u) << "the last replication the maximum allows";
    run.values[index_of(parameter_id::seed)] -= 1;
    run.replication = 6;
    EXPECT_EQ(points.point_of(run), std::nullopt) << "beyond the maximum";
    run_identity shifted{plan.points[1].values, 1};
    EXPECT_EQ(points.point_of(shifted), std::nullopt) << "replication 1 with the seed of replication 0";
}

TEST(study_plan, a_precision_study_checks_the_seeds_and_size_its_maximum_needs) {
    // The seeds are checked for max, not for the first round: -2147483641 - 7 is exactly the
    // lowest 32-bit value, and one replication more goes below it.
    EXPECT_EQ(refusal_of("[replications]\nprecision = 0.1\nfigures = [\"z\"]\nmax = 8\nseed = -2147483641\n"),
              "(accepted)");
    EXPECT_EQ(refusal_of("[replications]\nprecision = 0.1\nfigures = [\"z\"]\nmax = 9\nseed = -2147483641\n"),
              "study.toml: point 0: replication 8 would need the seed -2147483649, below the 32-bit range");
    // 20000 points with up to 100 replications make 2000000 runs, though the first round would
    // need only 100000.
    EXPECT_EQ(refusal_of("[sweep]\nN-user = { from = 1, to = 20000, step = 1 }\n[replications]\nprecision = 0.1\n"
                         "figures = [\"z\"]\nmax = 100\n"),
              "study.toml:18:7: the study may need more than 1000000 runs");
    // With no max in the file to point at, the refusal names the position of the precision.
    EXPECT_EQ(refusal_of("[sweep]\nN-user = { from = 1, to = 20000, step = 1 }\n[replications]\nprecision = 0.1\n"
                         "figures = [\"z\"]\n"),
              "study.toml:16:13: the study may need more than 1000000 runs")
        << "the default max of 100 makes it so";
}

// The refusal points at the sweep, or the count, that takes the study beyond
// what it may hold.
TEST(study_plan, refuses_studies_too_large_to_hold) {
    // The 2000 values of N-user fit alone; the 1000 of buffer_size bring the product to 2000000,
    // so the second axis is reported.
    EXPECT_EQ(refusal_of("[sweep]\nN-user = { from = 1, to = 2000, step = 1 }\n"
                         "buffer_size = { from = 1, to = 1000, step = 1 }\n"),
              "study.toml:15:15: the sweep has more than 1000000 points");
    EXPECT_EQ(refusal_of("[sweep]\nN-user = { from = 1, to = 2000, step = 1 }\n[replications]\ncount = 1000\n"),
              "study.toml:16:9: the study has more than 1000000 runs");
    // A lock-step group takes lists but no ranges, so the 1000 values are written out.
    std::string thousand = "[1";
    for (int i = 2; i <= 1000; ++i) thousand += ", " + std::to_string(i);
    thousand += "]";
    EXPECT_EQ(refusal_of("[sweep]\narrival_rate = { from = 1, to = 2000, step = 1 }\n[sweep.together]\nN-user = " +
                         thousand + "\nbuffer_size = " + thousand + "\n"),
              "study.toml:16:10: the sweep has more than 1000000 points")
        << "a lock-step group is one factor, named by its first list";
}

}  // namespace
}  // namespace resmac::study
