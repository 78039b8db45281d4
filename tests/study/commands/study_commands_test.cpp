/*
 * Drives the run, status, summary and export commands in-process on a small study file and checks
 * their status, their text and the runs left in the database. A typical test writes a study, runs
 * it, rewrites the same file and runs again: the plan is read afresh from the file while the
 * database carries over, so what is still to do is the plan less the runs already stored. Expected
 * counts follow from points times replications. Where two ways of running are compared, the
 * database is removed in between, since otherwise the second run would find nothing left to do.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "study/cluster/study_identity.hpp"
#include "study/commands/export_command.hpp"
#include "study/commands/run_command.hpp"
#include "study/commands/status_command.hpp"
#include "study/commands/summary_command.hpp"
#include "study/store/result_store.hpp"
#include "study/running/runner.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// Members are initialised in the order of declaration, and study and db are built from scratch, so
// scratch has to stay first. The commands are mostly given no database path; they then use the
// study's path with the extension .sqlite, which is what db names.
class study_commands : public ::testing::Test {
protected:
    testing::scratch_directory scratch;
    std::filesystem::path study = scratch / "study.toml";
    std::filesystem::path db = scratch / "study.sqlite";

    // The tail follows the base text directly, so it must open its own table, such as [sweep],
    // before it gives keys of that table. Calling this again changes the study but leaves the
    // database alone.
    void write_study(const std::string& tail) { testing::write_file(study, std::string(testing::quick_base) + tail); }

    // Runs the study and returns what the command wrote, failing on an error.
    std::string run(unsigned jobs = 2, bool retry_failed = false) {
        std::ostringstream out, err;
        // The checks here don't end the test, so the text comes back even after a failed run.
        // Anything written to err counts as a failure, even when the status is 0.
        const int status = run_study({{study, std::nullopt}, jobs, retry_failed, false, std::nullopt}, out, err);
        EXPECT_EQ(status, 0) << err.str();
        EXPECT_EQ(err.str(), "");
        return out.str();
    }

    std::string status_text() {
        std::ostringstream out, err;
        EXPECT_EQ(show_status({study, std::nullopt}, std::nullopt, out, err), 0) << err.str();
        return out.str();
    }

    std::vector<run_record> stored() { return testing::all_runs(db); }
};

// Text without a newline comes back whole: find gives npos, and substr takes that as the rest of
// the string.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_F(study_commands, runs_everything_once_and_then_nothing) {
    write_study("[sweep]\nN-user = [2, 4]\narrival_rate = [50, 100, 150]\n[replications]\ncount = 2\n");
    // The identity is worked out from the plan alone and expected both before and after the runs,
    // so storing results must not change it. The plan has 2 x 3 points with 2 replications, which
    // makes 12 runs.
    const std::string identity = "identity: " + study_identity(plan_study(read_study_file(study))) + "\n";
    EXPECT_EQ(status_text(), "study: " + study.string() + "\ndatabase: " + db.string() +
                                 " (not created yet)\nruns: 12 (6 points x 2 replications)\n"
                                 "done: 0\nfailed: 0\npending: 12\n" + identity);
    EXPECT_EQ(first_line(run()), "12 of 12 runs to do, on 2 threads");
    EXPECT_EQ(stored().size(), 12u);
    // The whole output is compared, not its first line, so a repeated run may print nothing more
    // than this.
    EXPECT_EQ(run(), "nothing to run: all 12 runs of the study are in " + db.string() + "\n");
    EXPECT_EQ(status_text(), "study: " + study.string() + "\ndatabase: " + db.string() +
                                 "\nruns: 12 (6 points x 2 replications)\ndone: 12\nfailed: 0\npending: 0\n" + identity);
}

TEST_F(study_commands, more_replications_or_sweep_values_run_only_what_is_new) {
    write_study("[sweep]\nN-user = [2, 4]\n[replications]\ncount = 2\n");
    run();
    write_study("[sweep]\nN-user = [2, 4]\n[replications]\ncount = 3\n");
    // Two points with 3 replications make 6 runs, of which 4 are stored. The next step makes 3 x 3
    // = 9 with 6 stored, which leaves the 3 runs of N-user = 6.
    EXPECT_EQ(first_line(run()), "2 of 6 runs to do, on 2 threads");
    write_study("[sweep]\nN-user = [2, 4, 6]\n[replications]\ncount = 3\n");
    EXPECT_EQ(first_line(run()), "3 of 9 runs to do, on 2 threads");
    write_study("[sweep]\nN-user = [4]\n[replications]\ncount = 1\n");
    // The shrunken study plans a single run, one of the 9 stored. The other 8 are counted apart
    // and not deleted, as the 9 distinct pairs below confirm.
    EXPECT_NE(status_text().find("other runs in the database, not in the study as it stands: 8\n"), std::string::npos);

    std::set<std::pair<int, int>> seen;
    for (const run_record& r : stored()) {
        EXPECT_TRUE(seen.insert({r.parameters.num_users, r.replication}).second) << "stored twice";
        // The seed depends on the replication number and not on the point: replication 2 has seed
        // -3 at each N-user. Adding replications or sweep values therefore leaves the seeds of
        // stored runs as they were.
        EXPECT_EQ(r.parameters.seed, -1 - r.replication);
    }
    EXPECT_EQ(seen.size(), 9u);
}

TEST_F(study_commands, gives_the_same_figures_on_one_thread_and_on_many) {
    write_study("[sweep]\narrival_rate = [40, 90, 140, 190]\n[replications]\ncount = 3\n");
    run(1);
    const std::vector<run_record> serial = stored();
    // The serial records are already in memory. With the database still there, the second run
    // would do nothing and the serial figures would be compared with themselves.
    std::filesystem::remove(db);
    run(6);
    // Threads may finish in any order, so runs are matched by identity and not by position. The
    // map points into parallel_runs, which must therefore be a named vector that outlives it.
    std::map<run_identity, const run_record*> parallel;
    const std::vector<run_record> parallel_runs = stored();
    for (const run_record& r : parallel_runs) parallel[r.identity()] = &r;
    ASSERT_EQ(parallel.size(), serial.size());
    for (const run_record& r : serial) {
        const run_record& p = *parallel.at(r.identity());
        for (std::size_t f = 0; f < figure_count; ++f) {
            const double a = r.results.figures[f], b = p.results.figures[f];
            // Equality is exact, with no tolerance. NaN never equals itself, so a figure that is
            // NaN on both sides needs its own case.
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << figure_table()[f].name;
        }
        EXPECT_EQ(r.results.events_executed, p.results.events_executed);
    }
}

TEST_F(study_commands, summaries_are_the_same_bytes_whatever_the_threads_or_the_order_runs_were_stored_in) {
    write_study("[sweep]\narrival_rate = [40, 90, 140]\n[replications]\ncount = 7\n");
    // The database is passed explicitly so that the same study can be read from the reversed copy
    // as well.
    auto summaries = [&](const std::filesystem::path& database) {
        std::ostringstream table, csv, json, err;
        EXPECT_EQ(show_summary({study, database}, {}, table, err), 0) << err.str();
        EXPECT_EQ(export_results({{study, database}, "csv", true}, csv, err), 0) << err.str();
        EXPECT_EQ(export_results({{study, database}, "json", true}, json, err), 0) << err.str();
        return table.str() + csv.str() + json.str();
    };
    run(1);
    const std::string serial = summaries(db);
    std::vector<run_record> runs = stored();
    std::filesystem::remove(db);
    run(8);
    EXPECT_EQ(summaries(db), serial);
    // As a merge of shards might store them: the last replication first.
    const auto reversed = scratch / "reversed.sqlite";
    // A floating-point sum can change in its last bits with the order of its terms. Equal bytes
    // over 7 replications per point therefore need figures that don't depend on the order of
    // storage.
    std::reverse(runs.begin(), runs.end());
    result_store::open_for_writing(reversed).insert(runs);
    EXPECT_EQ(summaries(reversed), serial);
}

TEST_F(study_commands, runs_nothing_until_every_point_is_accepted) {
    // Point 0 is valid and point 1 is not. The valid one must not be run first: the check covers
    // the whole plan before the database file is even created.
    write_study("[sweep]\nk-data-slot = [6, 0]\n");
    std::ostringstream out, err;
    EXPECT_EQ(run_study({{study, std::nullopt}, 2, false, false, std::nullopt}, out, err), 1);
    EXPECT_EQ(err.str(), study.string() + ": point 1 (k-data-slot = 0): Invalid input for number of data slots:0\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(study_commands, keeps_failed_runs_until_asked_to_retry_them) {
    write_study("[replications]\ncount = 2\n");
    const study_plan plan = plan_study(read_study_file(study));
    // Executing the planned run gives the record the identity the plan will look for; then its
    // status and message are changed to those of a failure.
    run_record failed = execute_run(plan.runs[1]);
    failed.status = run_status::failed;
    failed.message = "error: stopped for the test";
    result_store::open_for_writing(db).insert({failed});

    // The failed run counts as held, so one run is left. Two threads were asked for, but one run
    // gets one thread.
    EXPECT_EQ(first_line(run()), "1 of 2 runs to do, on 1 thread");
    EXPECT_NE(status_text().find("done: 1\nfailed: 1\npending: 0\n"), std::string::npos);
    // With retry_failed set, the failed run is done again and its new result takes the place of
    // the failure: the status then shows 2 done and 0 failed, not 3 records.
    EXPECT_EQ(first_line(run(2, true)), "1 of 2 runs to do, on 1 thread");
    EXPECT_NE(status_text().find("done: 2\nfailed: 0\npending: 0\n"), std::string::npos);
}

TEST_F(study_commands, summary_shows_the_chosen_figures_per_point) {
    write_study("[sweep]\nN-user = [2, 4]\n[replications]\ncount = 3\n");
    std::ostringstream out, err;
    // Without a database the summary fails with a hint to run the study first.
    EXPECT_EQ(show_summary({study, std::nullopt}, {"total_delay"}, out, err), 1);
    EXPECT_EQ(err.str(), db.string() + ": no results yet; run 'resmac-study run " + study.string() + "' first\n");
    run();
    out.str("");
    err.str("");
    ASSERT_EQ(show_summary({study, std::nullopt}, {"total_delay", "z"}, out, err), 0) << err.str();
    // Splitting at whitespace keeps the test free of column widths. Each figure takes three
    // columns, so in a row index 3 is the mean of total_delay, 4 its ci95 and 5 its n.
    std::istringstream table(out.str());
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(table, line);) {
        std::istringstream words(line);
        rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"point", "N-user", "runs", "total_delay", "ci95", "n", "z", "ci95",
                                                 "n"}));
    EXPECT_EQ(rows[1][1], "2");
    EXPECT_EQ(rows[1][2], "3/3");
    EXPECT_EQ(rows[2][1], "4");
    EXPECT_EQ(rows[2][5], "3");

    out.str("");
    EXPECT_EQ(show_summary({study, std::nullopt}, {"delay"}, out, err), 1);
    EXPECT_NE(err.str().find("--figure delay: no such figure"), std::string::npos);
}

// A final newline adds no empty line. Callers mostly index the result with at(), so output that is
// too short throws and fails the test instead of reading past the end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
}

TEST_F(study_commands, a_precision_study_runs_in_rounds_and_shows_where_each_point_stands) {
    // No run comes within a millionth: every point stops at max, a batch of one at a time.
    // blocking_prob is 0 at these loads, so it cannot be judged.
    const std::string sweep = "[sweep]\narrival_rate = [20, 40]\n[replications]\n"
                              "figures = [\"total_delay\", \"blocking_prob\"]\nmin = 3\nmax = 5\nbatch = 1\n";
    write_study(sweep + "precision = 1e-6\n");
    const std::vector<std::string> before = lines(status_text());
    // Before any run the plan holds just the first round: 2 points x min 3 = 6 runs.
    EXPECT_EQ(before.at(2), "runs: 6 so far (2 points; 95% half-width within 1e-06 of the mean for total_delay and "
                            "blocking_prob; 3 to 5 replications in batches of 1)");
    EXPECT_EQ(before.at(6), "points: 0 of 2 reached the target, 0 stopped at max, 2 pending");
    EXPECT_EQ(before.at(8), "    0            20  3          -  pending");

    const std::vector<std::string> ran = lines(run());
    ASSERT_EQ(ran.size(), 5u);
    // Round 1 brings both points to 3 replications, and rounds 2 and 3 add a batch of 1 to each,
    // which reaches max 5. That is 6 + 2 + 2 = 10 runs, the number the status reports as done.
    EXPECT_EQ(ran[0], "round 1: 6 runs at 2 points, on 2 threads");
    EXPECT_EQ(ran[1], "round 2: 2 runs at 2 points, on 2 threads");
    EXPECT_EQ(ran[2], "round 3: 2 runs at 2 points, on 2 threads");
    EXPECT_EQ(ran[4], "points: 0 of 2 reached the target, 2 stopped at max, 0 pending; 2 points have a figure whose "
                      "mean is 0 or not a number, not judged");
    const std::vector<std::string> after = lines(status_text());
    EXPECT_EQ(after.at(3), "done: 10");
    EXPECT_NE(after.at(8).find("  5  "), std::string::npos) << after.at(8);
    EXPECT_NE(after.at(8).find("stopped at max  not judged: blocking_prob"), std::string::npos) << after.at(8);

    std::ostringstream summary, err;
    ASSERT_EQ(show_summary({study, std::nullopt}, {"total_delay"}, summary, err), 0) << err.str();
    // The cut at 34 characters checks that the precision column comes right after runs, without
    // fixing what follows it.
    EXPECT_EQ(lines(summary.str()).at(0).substr(0, 34), "point  arrival_rate  runs  precisi");
    EXPECT_NE(lines(summary.str()).at(1).find("5/5"), std::string::npos);
    EXPECT_NE(lines(summary.str()).at(1).find("stopped at max; not judged: blocking_prob"), std::string::npos);

    // A looser target is met by the first round: the runs beyond it leave the study as it stands.
    write_study(sweep + "precision = 0.5\n");
    // The target is judged on the first 3 replications, as a fresh run would do, although 5 are
    // stored. Two points x 3 gives the 6 runs of the study, and 10 - 6 = 4 are left outside it.
    EXPECT_EQ(first_line(run()), "nothing to run: all 6 runs of the study are in " + db.string());
    EXPECT_NE(status_text().find("other runs in the database, not in the study as it stands: 4\n"), std::string::npos);
    summary.str("");
    ASSERT_EQ(show_summary({study, std::nullopt}, {"total_delay"}, summary, err), 0) << err.str();
    EXPECT_NE(lines(summary.str()).at(1).find("3/3"), std::string::npos) << summary.str();
}

}  // namespace
}  // namespace resmac::study
