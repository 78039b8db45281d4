/*
 * Checks the statistics behind a summary: the mean and Student t half-width of one sample, and the
 * grouping of stored runs under the points of a plan. The t_interval tests compare with values
 * worked out by hand, including samples with NaN, infinity or too few numbers. The summarise test
 * writes made-up records to a scratch database and reads them back through the store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "study/reports/summary.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(t_interval, matches_the_textbook_value_for_one_to_five) {
    // The unrounded half-width is about 1.96324, so the tolerance of 5e-5 is half a unit in the
    // last digit given.
    const interval i = t_interval({1, 2, 3, 4, 5});
    EXPECT_DOUBLE_EQ(i.mean, 3);
    // t(0.975, 4) = 2.776445..., s = sqrt(2.5), so 2.776445 * 1.581139 / sqrt(5).
    EXPECT_NEAR(i.half_width, 1.9632, 5e-5);
    EXPECT_EQ(i.n, 5u);
}

TEST(t_interval, takes_the_quantile_for_the_degrees_of_freedom_of_the_sample) {
    // Two samples one apart: s = sqrt(0.5), half-width t(0.975, 1) * s / sqrt(2) = 12.7062 / 2.
    EXPECT_NEAR(t_interval({1, 2}).half_width, 6.35310, 5e-5);
    // Thirty samples 0..29: s = sqrt(77.5), t(0.975, 29) = 2.045230.
    std::vector<double> thirty;
    // The sample variance of n consecutive integers is n(n + 1) / 12, here 30 * 31 / 12 = 77.5.
    for (int i = 0; i < 30; ++i) thirty.push_back(i);
    EXPECT_NEAR(t_interval(thirty).half_width, 2.045230 * std::sqrt(77.5) / std::sqrt(30.0), 1e-5);
}

TEST(t_interval, leaves_out_what_is_not_a_number_and_counts_the_rest) {
    // What remains is 1 and 3: mean 2, s = sqrt(2), one degree of freedom. Had the NaNs been
    // counted, n would be 4 and the quantile that of three degrees.
    const interval i = t_interval({1, nan, 3, nan});
    EXPECT_EQ(i.n, 2u);
    EXPECT_DOUBLE_EQ(i.mean, 2);
    EXPECT_NEAR(i.half_width, 12.7062 * std::sqrt(2.0) / std::sqrt(2.0), 1e-4);
}

TEST(t_interval, has_no_interval_below_two_samples) {
    const interval one = t_interval({4.5, nan});
    EXPECT_EQ(one.n, 1u);
    EXPECT_DOUBLE_EQ(one.mean, 4.5);
    // One sample has a mean but zero degrees of freedom, so its spread is undefined.
    EXPECT_TRUE(std::isnan(one.half_width));
    const interval none = t_interval({nan, nan});
    EXPECT_EQ(none.n, 0u);
    EXPECT_TRUE(std::isnan(none.mean));
    EXPECT_TRUE(std::isnan(none.half_width));
}

TEST(t_interval, an_infinite_sample_gives_an_infinite_mean_and_no_interval) {
    const interval i = t_interval({1, std::numeric_limits<double>::infinity(), 3});
    // Infinity counts as a sample, unlike NaN. Its deviation from an infinite mean is inf - inf,
    // which is NaN, and so is the half-width.
    EXPECT_EQ(i.n, 3u);
    EXPECT_TRUE(std::isinf(i.mean));
    EXPECT_TRUE(std::isnan(i.half_width));
}

run_record record_of(const planned_run& run, double total_delay, run_status status = run_status::done) {
    run_record record;
    record.parameters = run.parameters;
    record.replication = run.replication;
    record.status = status;
    // Every other figure gets a number, so a count below the number of runs can only come from the
    // delay or the status.
    record.results.figures.fill(1.0);
    record.results.figures[static_cast<std::size_t>(figure::total_delay)] = total_delay;
    return record;
}

TEST(summarise, counts_per_figure_the_runs_that_gave_a_number) {
    const study_plan plan = plan_study(
        parse_study(std::string(testing::quick_base) + "[sweep]\nN-user = [3, 7]\n[replications]\ncount = 3\n", "s"));
    // Point 0: one delay is NaN. Point 1: one run failed, one is not stored.
    std::vector<run_record> stored{record_of(plan.runs[0], 10), record_of(plan.runs[1], nan),
                                   record_of(plan.runs[2], 20), record_of(plan.runs[3], 5),
                                   record_of(plan.runs[4], nan, run_status::failed)};
    // A run of another study in the same database is not counted.
    run_record stranger = record_of(plan.runs[0], 1000);
    // If this run were taken for point 0, its mean delay would be (10 + 20 + 1000) / 3 and not 15.
    stranger.parameters.buffer_size = 99;
    stored.push_back(stranger);

    testing::scratch_directory scratch;
    // The writing store is a temporary and is gone at the end of this statement, before the file
    // is opened again.
    result_store::open_for_writing(scratch / "s.sqlite").insert(stored);
    result_store store = result_store::open_existing(scratch / "s.sqlite");
    const std::vector<point_summary> summaries =
        summarise(plan, store, {figure::total_delay, figure::queue_utilization});
    ASSERT_EQ(summaries.size(), 2u);
    const auto delay = static_cast<std::size_t>(figure::total_delay);
    const auto utilization = static_cast<std::size_t>(figure::queue_utilization);
    EXPECT_EQ(summaries[0].runs_done, 3u);
    EXPECT_EQ(summaries[0].figures[delay].n, 2u);
    EXPECT_DOUBLE_EQ(summaries[0].figures[delay].mean, 15);
    EXPECT_EQ(summaries[0].figures[utilization].n, 3u);
    EXPECT_EQ(summaries[1].runs_done, 1u);
    EXPECT_EQ(summaries[1].runs_failed, 1u);
    EXPECT_EQ(summaries[1].figures[delay].n, 1u);
    EXPECT_DOUBLE_EQ(summaries[1].figures[delay].mean, 5);
    // The records hold 1.0 for z, so a count of 0 can only mean that it was left unread.
    EXPECT_EQ(summaries[1].figures[static_cast<std::size_t>(figure::z)].n, 0u) << "a figure not asked for is not read";
}

}  // namespace
}  // namespace resmac::study
