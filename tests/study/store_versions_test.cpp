/*
 * Runs a small study into a SQLite database and checks how the store treats old schema versions
 * and runs of another program version. Each test fills the database with run_on, then looks at it
 * from two sides: raw SQL on the file, and the text that run_study and show_summary print. Two
 * schemas are compared by turning each into text, so a mismatch is readable in the failure.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "version/version_line.hpp"
#include "study/commands.hpp"
#include "study/store/result_store.hpp"
#include "study/store/schema.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::raw_value;

// Every table, index and column of a database, one per line, to compare two schemas.
std::string schema_outline(const std::filesystem::path& db) {
    std::string outline;
    const std::string names = raw_value(
        db, "SELECT group_concat(type || ' ' || name, char(10)) FROM "
            "(SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY name)");
    outline += names + "\n";
    // Columns come in table order, so a column that an upgrade appends has to stand at the same
    // place in a new table. A table that does not exist gives the line "NULL", not an error.
    for (const char* table : {"runs", "uncollided_shares", "reattempt_groups", "reattempt_offsets", "attempt_shares"})
        outline += std::string(table) + ": " +
                   raw_value(db, std::string("SELECT group_concat(name || ' ' || type || ' ' || \"notnull\", ', ') "
                                             "FROM pragma_table_info('") +
                                     table + "')") +
                   "\n";
    // An indexed expression has no name, and group_concat would skip the NULL, hence the coalesce.
    // The filter on key drops the rowid that SQLite appends to the index entries.
    outline += "runs_by_point: " +
               raw_value(db, "SELECT group_concat(coalesce(name, '(expression)'), ', ') FROM "
                             "pragma_index_xinfo('runs_by_point') WHERE key") +
               "\n";
    return outline;
}

class store_versions : public ::testing::Test {
protected:
    // Declared first because study and db are built from it, and members are initialised in this
    // order.
    testing::scratch_directory scratch;
    std::filesystem::path study = testing::write_file(
        scratch / "study.toml",
        std::string(testing::quick_base) + "[sweep]\nN-user = [2, 4]\n[replications]\ncount = 3\n");
    std::filesystem::path db = scratch / "study.sqlite";

    std::string run_on(const std::filesystem::path& database) {
        std::ostringstream out, err;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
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
    EXPECT_EQ(current_schema_version(), 4);
    EXPECT_NE(schema_outline(db).find("runs_by_point: initial_window, truncation_number, max_attempt, num_users, "
                                      "num_request_slots, num_data_slots, buffer_size, arrival_rate, "
                                      "transient_time, simulation_time, (expression), replication"),
              std::string::npos)
        << schema_outline(db);
}

TEST_F(store_versions, run_upgrades_a_version_1_database_in_place_to_the_schema_of_a_new_one) {
    run_on(db);
    const auto old = scratch / "old.sqlite";
    testing::make_version_1_copy(db, old);
    // Without this check the comparison after the upgrade could pass on a copy that had the index
    // all along.
    ASSERT_EQ(raw_value(old, "SELECT count(*) FROM sqlite_schema WHERE name = 'runs_by_point'"), "0");
    const std::string summary_before = summary_of(old);
    EXPECT_EQ(raw_value(old, "SELECT value FROM store_info WHERE key = 'schema_version'"), "1")
        << "a reader leaves an old database as it is";

    // Two values of N-user times 3 replications are 6 runs, all stored already, so this call
    // upgrades the file without computing anything.
    EXPECT_EQ(run_on(old), "nothing to run: all 6 runs of the study are in " + old.string() + "\n");
    EXPECT_EQ(raw_value(old, "SELECT value FROM store_info WHERE key = 'schema_version'"), "4");
    EXPECT_EQ(schema_outline(old), schema_outline(db));
    EXPECT_EQ(summary_of(old), summary_before);
    EXPECT_EQ(summary_of(old), summary_of(db));
}

TEST_F(store_versions, runs_of_another_program_version_are_counted_and_their_points_named) {
    run_on(db);
    // Only replication 0 of point 0 changes; replications 1 and 2 keep the present version, so
    // that point mixes two. Point 1 (N-user = 4) stays uniform, and the exact match on err shows
    // that it gets no warning.
    testing::raw_change(db, "UPDATE runs SET program_version = '0.0.9' WHERE num_users = 2 AND replication = 0");
    std::ostringstream out, err;
    ASSERT_EQ(show_summary({study, db}, {"total_delay"}, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "warning: point 0 (N-user = 2) mixes runs of program versions 0.0.9, " +
                             std::string(project_version()) + "; their figures may differ\n");
    EXPECT_EQ(run_on(db), "note: 1 run in the database comes from another program version than " +
                              std::string(project_version()) +
                              "; summary names the points that mix versions\nnothing to run: all 6 runs of the "
                              "study are in " +
                              db.string() + "\n");
    EXPECT_EQ(raw_value(db, "SELECT count(DISTINCT program_commit) FROM runs"), "1");
}

}  // namespace
}  // namespace resmac::study
