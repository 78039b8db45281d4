/*
 * Checks that databases of older schema versions stay usable and that opening one for writing
 * brings it to the current schema. A new database is filled first, make_old_version_copy derives
 * an older one from it, and the two are compared by schema outline, summary, runs and raw SQL.
 * Reading comes before writing in these tests, because run_on and open_for_writing upgrade the
 * file while summary_of leaves it as it is. The last test is about the program version stored with
 * runs, not the schema.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "version/version_line.hpp"
#include "study/commands/run_command.hpp"
#include "study/commands/summary_command.hpp"
#include "study/plan/study_file.hpp"
#include "study/running/runner.hpp"
#include "study/store/distribution_codec.hpp"
#include "study/store/result_store.hpp"
#include "study/store/schema.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::raw_value;
using testing::raw_value_attached;

// Every table, index and column of a database, one per line, to compare two schemas.
std::string schema_outline(const std::filesystem::path& db) {
    std::string outline;
    // raw_value gives back a single value, so the rows are joined with newlines. Sorting by name
    // makes the outline independent of the order of creation, which may differ between an upgraded
    // and a new database.
    const std::string names = raw_value(
        db, "SELECT group_concat(type || ' ' || name, char(10)) FROM "
            "(SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY name)");
    outline += names + "\n";
    std::istringstream lines(names);
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 tests for a prefix; its 6 characters are cut off below.
        if (line.rfind("table ", 0) != 0) continue;
        const std::string table = line.substr(6);
        outline += table + ": " +
                   raw_value(db, "SELECT group_concat(name || ' ' || type || ' ' || \"notnull\", ', ') "
                                 "FROM pragma_table_info('" + table + "')") +
                   "\n";
    }
    outline += "runs_by_point: " +
               raw_value(db, "SELECT group_concat(coalesce(name, '(expression)'), ', ') FROM "
                             "pragma_index_xinfo('runs_by_point') WHERE key") +
               "\n";
    return outline;
}

class store_versions : public ::testing::Test {
protected:
    testing::scratch_directory scratch;
    // Two points of three replications, the 6 runs that the messages below count. Needs scratch,
    // so it stays declared after it.
    std::filesystem::path study = testing::write_file(
        scratch / "study.toml",
        std::string(testing::quick_base) + "[sweep]\nN-user = [2, 4]\n[replications]\ncount = 3\n");
    std::filesystem::path db = scratch / "study.sqlite";

    std::string run_on(const std::filesystem::path& database) {
        std::ostringstream out, err;
        EXPECT_EQ(run_study({{study, database}, 2, false, false, std::nullopt}, out, err), 0) << err.str();
        return out.str();
    }
    std::string summary_of(const std::filesystem::path& database) {
        std::ostringstream out, err;
        EXPECT_EQ(show_summary({study, database}, {}, out, err), 0) << err.str();
        return out.str();
    }
};

TEST_F(store_versions, a_new_database_has_the_current_version_and_the_index_by_point) {
    run_on(db);
    EXPECT_EQ(raw_value(db, "SELECT value FROM store_info WHERE key = 'schema_version'"),
              std::to_string(current_schema_version()));
    // Written out as a number, so raising the schema version makes this fail until it is changed
    // here too.
    EXPECT_EQ(current_schema_version(), 7);
    EXPECT_NE(schema_outline(db).find("runs_by_point: initial_window, truncation_number, max_attempt, num_users, "
                                      "num_request_slots, num_data_slots, buffer_size, arrival_rate, "
                                      "transient_time, simulation_time, series_frames, backoff, scheduler, traffic, "
                                      "request_error, backoff_base, on_time, off_time, batch_mean, (expression), "
                                      "replication"),
              std::string::npos)
        << schema_outline(db);
}

TEST_F(store_versions, run_upgrades_an_old_database_in_place_to_the_schema_of_a_new_one) {
    run_on(db);
    for (int version : {1, 4, 5}) {
        const auto old = scratch / ("version-" + std::to_string(version) + ".sqlite");
        testing::make_old_version_copy(db, old, version);
        // Version 1 lacks the index, so the upgrade has to build it there; 4 and 5 have it
        // already.
        ASSERT_EQ(raw_value(old, "SELECT count(*) FROM sqlite_schema WHERE name = 'runs_by_point'"),
                  version == 1 ? "0" : "1");
        const std::string summary_before = summary_of(old);
        EXPECT_EQ(raw_value(old, "SELECT value FROM store_info WHERE key = 'schema_version'"), std::to_string(version))
            << "a reader leaves an old database as it is";

        // No run is simulated again, so the upgrade must give the old rows the same identities as
        // the plan has.
        EXPECT_EQ(run_on(old), "nothing to run: all 6 runs of the study are in " + old.string() + "\n");
        EXPECT_EQ(raw_value(old, "SELECT value FROM store_info WHERE key = 'schema_version'"), 
                  std::to_string(current_schema_version()));
        EXPECT_EQ(schema_outline(old), schema_outline(db)) << "from version " << version;
        // Joining with NULL gives NULL, which group_concat skips, so an absent on_time is replaced
        // by n/a. One result means that all rows agree.
        EXPECT_EQ(raw_value(old, "SELECT group_concat(DISTINCT backoff || ' ' || traffic || ' ' || "
                                 "IFNULL(on_time, 'n/a')) FROM runs"),
                  "binary-exponential poisson n/a")
            << "the runs stored before ran the model's own rules";
        EXPECT_EQ(summary_of(old), summary_before);
        EXPECT_EQ(summary_of(old), summary_of(db));
    }
}

TEST_F(store_versions, a_version_4_database_gives_the_same_runs_before_and_after_its_upgrade) {
    std::vector<run_record> records;
    for (const planned_run& run : plan_study(read_study_file(study)).runs) records.push_back(execute_run(run));
    // Numbers at the edges of what a REAL column and the encoding hold (the
    // old columns keep no sign of a zero, so none is given here).
    const double inf = std::numeric_limits<double>::infinity();
    run_results& awkward = records.at(1).results;
    awkward.uncollided_distribution = {std::numeric_limits<double>::denorm_min(), 1e-310, std::nan(""), inf};
    awkward.reattempts.at(0).mean_offset = -inf;
    awkward.reattempts.at(1).offset_share.clear();  // a re-attempt that reached no frame
    awkward.success_by_attempt.back() = std::numeric_limits<double>::max();
    awkward.attempt_share.front() = std::nan("");
    records.at(2).status = run_status::failed;  // as a run that stopped early: no distributions
    records.at(2).message = "error: stopped";
    clear_distributions(records.at(2).results);
    result_store::open_for_writing(db).insert(records);

    const auto old = scratch / "version-4.sqlite";
    testing::make_old_version_copy(db, old, 4);
    // Before the upgrade this tests the reading of the old layout; the same call after it tests
    // the conversion.
    testing::expect_same_runs(old, db);
    EXPECT_EQ(summary_of(old), summary_of(db));
    // Opening is enough to upgrade; nothing is inserted.
    result_store::open_for_writing(old);
    EXPECT_EQ(raw_value(old, "SELECT value FROM store_info WHERE key = 'schema_version'"), 
                  std::to_string(current_schema_version()));
    // Six records, less the failed one whose lists were cleared: 5 rows.
    EXPECT_EQ(raw_value(old, "SELECT count(*) FROM run_distributions"), std::to_string(records.size() - 1))
        << "a run without distributions has no row";
    testing::expect_same_runs(old, db);
    // EXCEPT compares whole rows, so a list that decodes equal but has other bytes would count as
    // a difference.
    EXPECT_EQ(raw_value_attached(old, db, "SELECT count(*) FROM (SELECT * FROM a.run_distributions EXCEPT "
                                          "SELECT * FROM b.run_distributions)"),
              "0")
        << "the upgrade encodes what a run stores";
}

TEST_F(store_versions, runs_of_another_program_version_are_counted_and_their_points_named) {
    run_on(db);
    // One of the three runs of the point with N-user = 2 changes, so that point mixes versions and
    // the other does not.
    testing::raw_change(db, "UPDATE runs SET program_version = '0.0.9' WHERE num_users = 2 AND replication = 0");
    std::ostringstream out, err;
    ASSERT_EQ(show_summary({study, db}, {"total_delay"}, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "warning: point 0 (N-user = 2) mixes runs of program versions 0.0.9, " +
                             std::string(project_version()) + "; their figures may differ\n");
    // A different program version does not make a run count as missing: it is reported and not
    // simulated again.
    EXPECT_EQ(run_on(db), "note: 1 run in the database comes from another program version than " +
                              std::string(project_version()) +
                              "; summary names the points that mix versions\nnothing to run: all 6 runs of the "
                              "study are in " +
                              db.string() + "\n");
    // The commits are all equal, so the warnings above rest on program_version alone.
    EXPECT_EQ(raw_value(db, "SELECT count(DISTINCT program_commit) FROM runs"), "1");
}

}  // namespace
}  // namespace resmac::study
