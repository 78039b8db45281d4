/*
 * Tests the SQLite store of run records against a scratch database. Records come from short real
 * simulations through execute_run and are altered where a test needs a NaN, a failure or a long
 * list; they are inserted, read back with testing::all_runs and compared. raw_value and raw_change
 * go to the tables with plain SQL, to see or damage what the store itself would hide. Together the
 * tests cover exact values, one row per identity, removal and counting by identity, and the
 * messages for files that cannot be opened.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "text/report.hpp"
#include "model/run/simulation.hpp"
#include "study/store/result_store.hpp"
#include "version/version_line.hpp"
#include "study/store/schema.hpp"
#include "study/running/runner.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

run_parameters quick_parameters() {
    run_parameters p;
    p.initial_window = 8;
    p.truncation_number = 3;
    p.max_attempt = 5;
    p.num_users = 5;
    p.num_request_slots = 4;
    p.num_data_slots = 6;
    p.buffer_size = 10;
    p.arrival_rate = 150.5;
    p.seed = -3;
    p.transient_time = 0.1;
    p.simulation_time = 0.5;
    return p;
}

run_record simulated_record(const run_parameters& p, int replication = 0) {
    // p goes in unchanged, seed included, so two records of the same p are told apart by their
    // replication alone.
    return execute_run({0, replication, p});
}

// Any NaN matches any other, because the store keeps no sign or payload of one; otherwise the
// bytes decide, so 0.0 and -0.0 differ.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

using testing::raw_value;

class result_store_test : public ::testing::Test {
protected:
    testing::scratch_directory scratch;
    // Initialised from scratch, so it must stay declared after it. No file exists here until a
    // test makes one.
    std::filesystem::path db = scratch / "study.sqlite";
};

TEST_F(result_store_test, gives_back_every_figure_and_distribution_bit_for_bit) {
    const run_record original = simulated_record(quick_parameters(), 2);
    ASSERT_EQ(original.status, run_status::done);
    // Without re-attempts the loop over them below would check nothing.
    ASSERT_FALSE(original.results.reattempts.empty());
    result_store::open_for_writing(db).insert({original});

    const std::vector<run_record> loaded = testing::all_runs(db);
    ASSERT_EQ(loaded.size(), 1u);
    const run_record& back = loaded[0];
    EXPECT_EQ(back.identity(), original.identity());
    EXPECT_EQ(back.program_version, project_version());
    EXPECT_EQ(back.program_commit, build_commit());
    EXPECT_EQ(back.results.events_executed, original.results.events_executed);
    for (std::size_t f = 0; f < figure_count; ++f)
        EXPECT_TRUE(same(back.results.figures[f], original.results.figures[f])) << figure_table()[f].name;
    EXPECT_TRUE(same(back.results.max_attempt_loss_prob, original.results.max_attempt_loss_prob));
    EXPECT_TRUE(same(back.results.uncollided_distribution, original.results.uncollided_distribution));
    EXPECT_TRUE(same(back.results.success_by_attempt, original.results.success_by_attempt));
    EXPECT_TRUE(same(back.results.attempt_share, original.results.attempt_share));
    ASSERT_EQ(back.results.reattempts.size(), original.results.reattempts.size());
    for (std::size_t j = 0; j < back.results.reattempts.size(); ++j) {
        EXPECT_TRUE(same(back.results.reattempts[j].offset_share, original.results.reattempts[j].offset_share));
        EXPECT_TRUE(same(back.results.reattempts[j].mean_offset, original.results.reattempts[j].mean_offset));
    }
    std::ostringstream printed_original, printed_back;
    print_report(printed_original, original.results);
    print_report(printed_back, back.results);
    // The sign of a NaN is lost in the store, so it is taken out of the original's report before
    // the two texts are compared.
    EXPECT_EQ(printed_back.str(), testing::without_nan_signs(printed_original.str()));
}

TEST_F(result_store_test, stores_not_a_number_as_null_and_reads_it_back_as_nan) {
    run_record record = simulated_record(quick_parameters());
    record.results.figures[static_cast<std::size_t>(figure::total_delay)] = nan;
    // This NaN goes into the encoded bytes of run_distributions, not into a column, so it takes
    // another path than total_delay.
    record.results.uncollided_distribution[0] = nan;
    record.results.figures[static_cast<std::size_t>(figure::z)] = std::numeric_limits<double>::infinity();
    result_store::open_for_writing(db).insert({record});

    EXPECT_EQ(raw_value(db, "SELECT total_delay FROM runs"), "NULL");
    // Comparing NULL gives NULL, so 1 shows that z was stored as a number; isinf below rules out a
    // large finite one.
    EXPECT_EQ(raw_value(db, "SELECT z > 1e308 FROM runs"), "1");
    const run_record back = testing::all_runs(db).at(0);
    EXPECT_TRUE(std::isnan(back.results.value(figure::total_delay)));
    EXPECT_TRUE(std::isnan(back.results.uncollided_distribution[0]));
    EXPECT_TRUE(std::isinf(back.results.value(figure::z)));
}

TEST_F(result_store_test, keeps_every_frame_offset_of_a_long_reattempt_window) {
    // Far more frame offsets in one re-attempt than a short run has.
    run_record record = simulated_record(quick_parameters());
    // A reference into record, so the changes below are what gets inserted.
    std::vector<double>& shares = record.results.reattempts.at(0).offset_share;
    shares.clear();
    // The values fall from 1 to 1/300 and no two are equal, so a lost or shifted entry would show.
    for (int f = 0; f < 300; ++f) shares.push_back(f == 7 ? nan : 1.0 / (f + 1));
    result_store::open_for_writing(db).insert({record});
    const run_record back = testing::all_runs(db).at(0);
    EXPECT_TRUE(same(back.results.reattempts.at(0).offset_share, shares));
}

TEST_F(result_store_test, names_the_run_whose_stored_distributions_are_damaged) {
    result_store::open_for_writing(db).insert({simulated_record(quick_parameters())});
    // Leaves 20 bytes, room for one count and two doubles, so the decoder runs out of input and
    // refuses.
    testing::raw_change(db, "UPDATE run_distributions SET encoded = substr(encoded, 1, 20)");
    // Caught by hand instead of with EXPECT_THROW, because the text is checked too: it must name
    // the file and the run id, 1 for the first row.
    try {
        testing::all_runs(db);
        ADD_FAILURE() << "read without complaint";
    } catch (const store_error& error) {
        EXPECT_EQ(std::string(error.what()), db.string() + ": the distributions of run 1 are damaged "
                                                           "(run_distributions holds bytes that are not its encoding)");
    }
}

TEST_F(result_store_test, holds_each_identity_once) {
    result_store store = result_store::open_for_writing(db);
    const run_record first = simulated_record(quick_parameters(), 0);
    EXPECT_EQ(store.insert({first}).runs, 1u);
    // A repeat is no error: insert skips it and reports the rows it added, 0 here.
    EXPECT_EQ(store.insert({first}).runs, 0u) << "the same eleven arguments and replication";
    EXPECT_EQ(store.insert({simulated_record(quick_parameters(), 1)}).runs, 1u) << "another replication";
    run_parameters other_rate = quick_parameters();
    // Near 150.5 one ulp is 2^-45, about 2.8e-14, so identities must compare reals exactly, with
    // no tolerance.
    other_rate.arrival_rate = std::nextafter(other_rate.arrival_rate, 1000.0);
    EXPECT_EQ(store.insert({simulated_record(other_rate, 0)}).runs, 1u) << "a real argument one ulp away";
    EXPECT_EQ(testing::all_runs(db).size(), 3u);
    EXPECT_EQ(raw_value(db, "SELECT COUNT(*) FROM run_distributions"), "3");
}

TEST_F(result_store_test, removes_only_the_failed_runs_it_is_asked_about) {
    const study_plan plan = plan_study(parse_study(std::string(testing::quick_base) + "[replications]\ncount = 2\n", "s"));
    result_store store = result_store::open_for_writing(db);
    const run_record done = execute_run(plan.runs[0]);
    run_record failed_here = execute_run(plan.runs[1]);
    failed_here.status = run_status::failed;
    failed_here.message = "error: something";
    // Replication 2 of the same point belongs to a study with more replications.
    run_record failed_elsewhere = failed_here;
    failed_elsewhere.replication = 2;
    failed_elsewhere.parameters.seed -= 1;
    store.insert({done, failed_here, failed_elsewhere});

    // Two identities are asked for and one run goes: done is not failed, and failed_elsewhere,
    // though failed, is not in the list.
    EXPECT_EQ(store.remove_failed({plan.runs[0].identity(), plan.runs[1].identity()}), 1u);
    const std::vector<run_record> left = testing::all_runs(db);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].identity(), done.identity());
    EXPECT_EQ(left[0].status, run_status::done);
    EXPECT_EQ(left[1].identity(), failed_elsewhere.identity());
    EXPECT_EQ(left[1].status, run_status::failed);
    EXPECT_EQ(raw_value(db, "SELECT group_concat(run_id) FROM run_distributions"), "1,3")
        << "the distributions of the removed run go with it";
}

TEST_F(result_store_test, counts_the_runs_of_a_plan_it_holds_and_no_others) {
    const study_plan plan = plan_study(parse_study(
        std::string(testing::quick_base) + "[sweep]\nN-user = [2, 4]\n[replications]\ncount = 3\n", "s"));
    ASSERT_EQ(plan.runs.size(), 6u);
    const study_plan longer = plan_study(parse_study(
        std::string(testing::quick_base) + "[sweep]\nN-user = [2, 4, 6]\n[replications]\ncount = 5\n", "s"));
    result_store store = result_store::open_for_writing(db);
    EXPECT_EQ(store.runs_held(plan), 0u);
    std::vector<run_record> records;
    // The longer plan has 3 points of 5 replications; the even ones make 9 records.
    for (const planned_run& run : longer.runs)
        if (run.replication % 2 == 0) records.push_back(execute_run(run));  // replications 0, 2 and 4
    store.insert(records);
    EXPECT_EQ(store.runs_held(plan), 4u) << "replications 0 and 2 of both points; not 4, nor N-user = 6";
    EXPECT_EQ(store.runs_held(longer), 9u);
}

TEST_F(result_store_test, refuses_files_that_are_not_its_databases) {
    // Turns a success into the text (opened), so a file accepted by mistake fails the comparison
    // instead of passing unseen.
    auto open_message = [](const std::filesystem::path& path) {
        try {
            result_store::open_existing(path);
        } catch (const store_error& error) {
            return std::string(error.what());
        }
        return std::string("(opened)");
    };
    EXPECT_EQ(open_message(db), db.string() + ": no such results database");
    // SQLite finds this out from the file header when it first reads; its own words are searched
    // for within the message.
    testing::write_file(db, "this is a study file, not a database\n");
    EXPECT_NE(open_message(db).find("file is not a database"), std::string::npos) << open_message(db);

    // The text file must go first, or open_for_writing would meet it instead of making a new
    // database.
    std::filesystem::remove(db);
    result_store::open_for_writing(db);
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    // The results of these calls go unchecked, but if the update failed the store would open and
    // the comparison below would fail.
    sqlite3_exec(handle, "UPDATE store_info SET value = '99' WHERE key = 'schema_version'", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    EXPECT_EQ(open_message(db), db.string() + ": written by a newer version of resmac-study (schema 99, this one reads up to " + std::to_string(current_schema_version()) + ")");
}

}  // namespace
}  // namespace resmac::study
