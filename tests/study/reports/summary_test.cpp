/*
 * Builds run records by hand, stores them in a scratch SQLite database and checks the statistics
 * that summarise draws from it for each point of the plan. The records copy parameters and
 * replication from planned runs, so the store can be matched against the plan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "study/reports/summary.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// Every figure starts at 1.0, so only the total delay can be NaN and the other figures count in
// full.
run_record record_of(const planned_run& run, double total_delay, run_status status = run_status::done) {
    run_record record;
    record.parameters = run.parameters;
    record.replication = run.replication;
    record.status = status;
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
    // If this run were counted, the mean delay of point 0 would be (10 + 20 + 1000) / 3, not 15.
    stranger.parameters.buffer_size = 99;
    stored.push_back(stranger);

    testing::scratch_directory scratch;
    // The writing store is a temporary, destroyed at the end of this statement, before the
    // database is opened again for reading.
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
    // The stored records hold 1.0 for this figure, so n is 0 because of the request, not for want
    // of data.
    EXPECT_EQ(summaries[1].figures[static_cast<std::size_t>(figure::z)].n, 0u) << "a figure not asked for is not read";
}

}  // namespace
}  // namespace resmac::study
