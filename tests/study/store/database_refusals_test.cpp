/*
 * Runs the study program's commands against files that are not, or only partly, the right
 * database, and checks exit code, messages and file contents. Unusable files and databases with
 * none of the study's runs must be refused without a byte changed. A database that holds some of
 * the study's runs beside others is used with a warning. The helpers build each file either
 * through SQLite directly or by running a small study into it.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "study/store/schema.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::run_child;

// Opening creates the file if it does not exist, so the same helper makes new databases and alters
// existing ones. It returns void because the ASSERT macros return from the function they stand in;
// they end this helper, not the test that calls it.
void sql(const std::filesystem::path& db, const char* statements) {
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    ASSERT_EQ(sqlite3_exec(handle, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

// A file given as --db that is not a results database this build can use.
struct refused_database {
    const char* name;
    // Called with a path in a fresh scratch directory, where no file exists yet.
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;  // what follows "DB: " on standard error
};

// The base study without a sweep makes a single run, which the counts in the tests below rely on.
void run_a_study_into(const std::filesystem::path& db, const std::filesystem::path& scratch) {
    const auto study = testing::write_file(scratch / "maker.toml", testing::quick_base);
    ASSERT_EQ(run_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", db.string()}).exit_code, 0);
}

// The cases go from plainly foreign to nearly right: a table named runs is not enough, and neither
// is a store_info table without a version entry. For the text file, the words after the last colon
// are SQLite's own message.
const refused_database refused[] = {
    {"another program's tables", [](const auto& db) { sql(db, "CREATE TABLE customers(id INT)"); },
     "not a results database of resmac-study (it holds other tables)"},
    {"a runs table of another shape",
     [](const auto& db) { sql(db, "CREATE TABLE runs(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO runs VALUES (1, 'x')"); },
     "not a results database of resmac-study (it holds other tables)"},
    {"a store_info without a version",
     [](const auto& db) { sql(db, "CREATE TABLE store_info (key TEXT PRIMARY KEY, value TEXT NOT NULL)"); },
     "not a results database of resmac-study (its store_info gives no schema version)"},
    {"a text file", [](const auto& db) { testing::write_file(db, "a study file, not a database\n"); },
     "not a results database of resmac-study: file is not a database"},
};

TEST(database_refusals, every_command_refuses_a_file_that_is_not_its_database_and_leaves_it_unchanged) {
    for (const refused_database& c : refused) {
        // A new directory for each case, so that f.db never holds the tables of the case before.
        testing::scratch_directory scratch;
        const auto study = testing::write_file(scratch / "s.toml", testing::quick_base);
        const auto db = scratch / "f.db";
        c.make(db);
        // The whole file is compared, so even a change that adds no table, such as one to the
        // database header, would be noticed.
        const std::string before = testing::read_file(db);
        for (const char* command : {"run", "status", "summary", "export"}) {
            std::vector<std::string> argv{RESMAC_STUDY_EXE, command, study.string(), "--db", db.string()};
            // Export is given a format so that it is the database, and not the command line, that
            // is refused.
            if (std::string(command) == "export") argv.insert(argv.end(), {"--format", "csv"});
            const auto result = run_child(argv);
            EXPECT_EQ(result.exit_code, 1) << c.name << ", " << command;
            EXPECT_EQ(result.err, db.string() + ": " + c.reason + "\n") << c.name << ", " << command;
            // Export writes its table to standard output, so nothing may appear there before the
            // database has been checked.
            EXPECT_EQ(result.out, "") << c.name << ", " << command;
            EXPECT_EQ(testing::read_file(db), before) << c.name << ", " << command << " changed the file";
        }
    }
}

TEST(database_refusals, a_database_of_a_newer_version_is_refused_by_every_command_and_left_unchanged) {
    testing::scratch_directory scratch;
    const auto study = testing::write_file(scratch / "s.toml", testing::quick_base);
    const auto db = scratch / "new.sqlite";
    run_a_study_into(db, scratch.path());
    // The database is a real one in all but its version, so only the version check can refuse it.
    // The contents to compare with are read after this change.
    sql(db, "UPDATE store_info SET value = '99' WHERE key = 'schema_version'");
    const std::string before = testing::read_file(db);
    for (const char* command : {"run", "status", "summary"}) {
        const auto result = run_child({RESMAC_STUDY_EXE, command, study.string(), "--db", db.string()});
        EXPECT_EQ(result.exit_code, 1) << command;
        // The highest readable version is asked of the code, so the expected message follows the
        // schema as it grows.
        EXPECT_EQ(result.err, db.string() + ": written by a newer version of resmac-study (schema 99, this one reads up to " + std::to_string(current_schema_version()) + ")\n")
            << command;
        EXPECT_EQ(testing::read_file(db), before) << command;
    }
}

// The commands of one study given the database of another: nothing of it is
// read, mixed in or run into it.
TEST(database_refusals, every_command_refuses_a_database_that_holds_only_another_studys_runs) {
    testing::scratch_directory scratch;
    const auto db = scratch / "other.sqlite";
    run_a_study_into(db, scratch.path());
    // The stored run is at arrival rate 100, while this study has only 150 and 250, so the two
    // have no point in common.
    const auto study = testing::write_file(scratch / "mine.toml", std::string(testing::quick_base) +
                                                                      "[sweep]\narrival_rate = [150, 250]\n");
    const std::string before = testing::read_file(db);
    const std::string refusal = db.string() + ": none of its 1 run is of " + study.string() +
                                " as it stands; is it another study's database? (--db names the study's own)\n";
    // Each entry is a command followed by its own options; the loop puts the study and --db
    // between them.
    const std::vector<std::vector<std::string>> commands{
        {"run"}, {"summary"}, {"export", "--format", "csv"}, {"plot", "--x", "arrival_rate", "--y", "total_delay", "-o", "p.png"}};
    for (const auto& command : commands) {
        std::vector<std::string> argv{RESMAC_STUDY_EXE, command[0], study.string(), "--db", db.string()};
        argv.insert(argv.end(), command.begin() + 1, command.end());
        const auto result = run_child(argv);
        EXPECT_EQ(result.exit_code, 1) << command[0];
        EXPECT_EQ(result.err, refusal) << command[0];
        EXPECT_EQ(result.out, "") << command[0];
    }
    // One comparison after the loop covers all the commands, since a change by any of them would
    // remain.
    EXPECT_EQ(testing::read_file(db), before);
}

// Runs at other points beside the study's: read and run as before, with a warning that names them.
TEST(database_refusals, runs_at_other_points_are_left_out_with_a_warning) {
    testing::scratch_directory scratch;
    const auto db = scratch / "shared.sqlite";
    run_a_study_into(db, scratch.path());
    const auto study = testing::write_file(scratch / "mine.toml", std::string(testing::quick_base) +
                                                                      "[sweep]\narrival_rate = [100, 250]\n");
    // The maker's one run, at arrival_rate 100 with the same seed, is one of this study's.
    const auto ran = run_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", db.string()});
    // Only the run at 250 is simulated, because the one at 100 is already there: two rows, not
    // three. All stored runs then belong to the study, so there is no warning.
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM runs"), "2");

    // This study shares 250 with the database and adds 300; the stored run at 100 is the one it
    // warns about. Afterwards the file holds 100, 250 and 300.
    const auto other = testing::write_file(scratch / "other.toml", std::string(testing::quick_base) +
                                                                       "[sweep]\narrival_rate = [250, 300]\n");
    const auto mixed = run_child({RESMAC_STUDY_EXE, "run", other.string(), "--db", db.string()});
    ASSERT_EQ(mixed.exit_code, 0) << mixed.err;
    const std::string warning = "warning: " + db.string() +
                                " also holds 1 run at points that are not in the study as it stands; they are left out\n";
    EXPECT_EQ(mixed.err, warning);
    // Seen from the first study, the run at 300 is now the one outside, so the same warning fits,
    // again with a count of 1. The export has three lines: the header and the runs at 100 and 250.
    const auto exported =
        run_child({RESMAC_STUDY_EXE, "export", study.string(), "--db", db.string(), "--format", "csv"});
    EXPECT_EQ(exported.exit_code, 0);
    EXPECT_EQ(exported.err, warning);
    EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), 3) << exported.out;
}

// SQLite reads a file of zero length as a database without tables. It is therefore set up like a
// new one, unlike the text file above, which is refused.
TEST(database_refusals, an_empty_file_becomes_a_results_database) {
    testing::scratch_directory scratch;
    const auto db = testing::write_file(scratch / "empty.sqlite", "");
    run_a_study_into(db, scratch.path());
    EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM runs"), "1");
}

}  // namespace
}  // namespace resmac::study
