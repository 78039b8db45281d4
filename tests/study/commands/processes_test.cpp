/*
 * Runs the built programs as separate processes and inspects the SQLite databases, output and exit
 * statuses they leave behind. Each test works in a scratch directory, writes a small study file
 * there and starts one or more runs on it. The tests that kill or interrupt a run poll the
 * database until enough runs are stored, send the signal, and then resume the study. Whether two
 * databases hold the same results is decided in SQL, leaving out what may rightly differ between
 * runs. The other tests cover agreement with the simulator, processes competing for a new
 * database, readers without write access, old schema versions, and refused input.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "text/report.hpp"
#include "study/plan/number_text.hpp"
#include "study/store/result_store.hpp"
#include "version/version_line.hpp"
#include "study/store/schema.hpp"
#include "study/plan/study_plan.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::run_child;

// Splits the text at newlines and drops them. A newline at the very end adds no empty line, and
// empty text gives no lines at all, so callers that use at(0) fail with an exception when a
// program printed nothing.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The command line that runs the simulator on a run's eleven arguments.
std::vector<std::string> simulator_command(const run_parameters& p) {
    std::vector<std::string> argv{RESMAC_EXE};
    // Parameters whose position is not above 0 are not arguments of the simulator. The rest are
    // passed in the order of the table and not sorted by position, so the table has to list them
    // in argument order. exact_text matters here: a rounded argument could make the simulator
    // compute a different run.
    for (const parameter_info& info : parameter_table())
        if (info.position > 0) argv.push_back(exact_text(value_of(p, info)));
    return argv;
}

// For each stored run, starts the simulator on the same parameters and compares its printed
// report, line by line, with the report printed from the stored results.
TEST(study_processes, stores_exactly_the_figures_the_simulator_prints) {
    testing::scratch_directory scratch;
    // R = 1 has no re-attempt groups and R = 150 has 99; an arrival rate of 1
    // leaves users without samples, whose figures are not numbers.
    const auto study = testing::write_file(
        scratch / "exact.toml", std::string(testing::quick_base) +
                                    "[sweep]\nR = [1, 5, 150]\narrival_rate = [1, 123.456]\n[replications]\ncount = 2\n");
    // Without --db the database lies beside the study file under the same stem, so exact.toml
    // gives exact.sqlite.
    const auto run = run_child({RESMAC_STUDY_EXE, "run", study.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    const std::vector<run_record> stored = testing::all_runs(scratch / "exact.sqlite");
    // Three values of R, two arrival rates and two replications give 3 * 2 * 2 = 12 runs.
    ASSERT_EQ(stored.size(), 12u);
    std::size_t nan_lines = 0;
    for (const run_record& record : stored) {
        const auto simulator = run_child(simulator_command(record.parameters));
        ASSERT_EQ(simulator.exit_code, 0) << simulator.err;
        // The sign of a NaN carries no meaning but may be printed, so it is removed before the
        // texts are compared.
        std::vector<std::string> printed = lines_of(testing::without_nan_signs(simulator.out));
        // What the simulator prints before its report is not stored, so the lines ahead of this
        // heading are dropped. The match is on the whole line, including the blank at its end.
        const auto report_start = std::find(printed.begin(), printed.end(), "mean contention prob= ");
        ASSERT_NE(report_start, printed.end()) << simulator.out;
        printed.erase(printed.begin(), report_start);

        std::ostringstream from_store;
        print_report(from_store, record.results);
        const std::vector<std::string> expected = lines_of(from_store.str());
        // Stops here when the lengths differ, since the loop below uses one index for both lists.
        ASSERT_EQ(printed.size(), expected.size()) << "R = " << record.parameters.max_attempt;
        for (std::size_t i = 0; i < printed.size(); ++i) {
            // Counted so that the test cannot pass without having met a NaN, should the study
            // above be changed.
            if (printed[i].find("nan") != std::string::npos) ++nan_lines;
            EXPECT_EQ(expected[i], printed[i]) << "line " << i << " of the report for R = "
                                               << record.parameters.max_attempt
                                               << ", arrival_rate = " << record.parameters.arrival_rate;
        }
    }
    EXPECT_GT(nan_lines, 0u) << "the study was meant to include figures that are not numbers";
}

// A study of four hundred runs of a few milliseconds each: long enough to be
// stopped amid its commits.
const std::string four_hundred_runs = std::string(testing::quick_base) +
                                      "[sweep]\narrival_rate = { from = 10, to = 200, step = 10 }\n"
                                      "simulation-time = [20, 25]\n[replications]\ncount = 10\n";
// The rates 10, 20, ... 200 are 20 values; with 2 simulation times and 10 replications they make
// 400 runs. Keep this in step with the study text above.
constexpr std::size_t four_hundred = 20 * 2 * 10;

// An answer with a character other than a digit counts as 0. This lets the polling loops go on
// waiting while the other process has yet to set up the database.
std::size_t stored_count(const std::filesystem::path& db) {
    const std::string count = testing::raw_value(db, "SELECT count(*) FROM runs");
    return count.find_first_not_of("0123456789") == std::string::npos ? std::stoul(count) : 0;
}

// Rows that one database holds and the other does not, comparing every
// column but the row ids and the timing (NULLs compare equal, reals bit by bit).
std::size_t differences(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The column list is read from the first database and used for both, so a column added to the
    // schema is compared without a change here. program_commit is left out as well, because runs
    // from an old database do not have the commit that a new one records.
    const std::string columns = testing::raw_value(
        a, "SELECT group_concat('r.' || name, ', ') FROM pragma_table_info('runs') "
           "WHERE name NOT IN ('id', 'wall_time', 'finished_at', 'program_commit')");
    // The encoded distributions go with their run's identity, compared byte for byte.
    const std::vector<std::pair<std::string, std::string>> tables{
        {"", ""},
        {"run_distributions", ", c.encoded"},
    };
    // Builds the query for one side, where db is the name a or b under which the database is
    // attached. An empty child selects from the runs alone; otherwise each row of the child table
    // is joined to its run, so that it is compared by the run's columns and not by row ids, which
    // may differ.
    auto select = [&](const std::string& child, const std::string& child_columns, const std::string& db) {
        std::string sql = "SELECT " + columns + child_columns + " FROM " + db + ".runs r";
        if (!child.empty()) sql += " JOIN " + db + "." + child + " c ON c.run_id = r.id";
        return sql;
    };
    std::size_t total = 0;
    for (const auto& [child, child_columns] : tables) {
        // EXCEPT gives the rows of the left side that the right side lacks, so both directions are
        // needed. A run that differs in one column counts twice, once from each side. EXCEPT also
        // treats its input as a set, so a row held twice on one side goes unnoticed and the number
        // of runs has to be checked separately.
        const std::string a_only = select(child, child_columns, "a") + " EXCEPT " + select(child, child_columns, "b");
        const std::string b_only = select(child, child_columns, "b") + " EXCEPT " + select(child, child_columns, "a");
        const std::string sql =
            "SELECT (SELECT count(*) FROM (" + a_only + ")) + (SELECT count(*) FROM (" + b_only + "))";
        const std::string count = testing::raw_value_attached(a, b, sql);
        // Shows the text of the answer if it is not a number, before the conversion below fails on
        // it or reads only part of it.
        EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
        total += std::stoul(count);
    }
    return total;
}

TEST(study_processes, a_study_killed_while_it_commits_groups_completes_on_the_next_run_as_if_never_killed) {
    testing::scratch_directory scratch;
    // On two threads groups of some twenty runs are committed every 50 ms,
    // and the study is killed amid them.
    const auto study = testing::write_file(scratch / "killed.toml", four_hundred_runs);
    const auto db = scratch / "killed.sqlite";
    const std::size_t total = four_hundred;

    // start_child returns while the study is still running, which run_child could not do. The
    // output goes to files because nobody reads it meanwhile.
    const pid_t first = testing::start_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2"},
                                               scratch / "first.out", scratch / "first.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waiting for a number of stored runs, and not for a fixed time, places the kill amid the
    // commits on fast and slow machines alike. The deadline only keeps a stuck study from hanging
    // the test; the assertion on the survivors then reports it.
    while (stored_count(db) < 60 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL cannot be caught, so the study gets no chance to finish a commit or close its
    // database.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(testing::wait_for_child(first), -1) << "killed, not finished";
    // Counted only after the child is gone, when the number can no longer grow.
    const std::size_t survived = stored_count(db);
    ASSERT_GE(survived, 60u);
    ASSERT_LT(survived, total) << "the study finished before it could be killed; make its runs longer";

    const auto second = run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "3"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    // The first line of output starts with the runs still missing. If 100 of the 400 survived, the
    // text before " runs to do" must be "300 of 400".
    EXPECT_EQ(lines_of(second.out).at(0).substr(0, lines_of(second.out).at(0).find(" runs to do")),
              std::to_string(total - survived) + " of " + std::to_string(total))
        << "only the missing runs are run again";

    // The same study run without a break into another database is the reference. The three runs
    // use different thread settings, so equality also shows that these do not affect the results.
    const auto uninterrupted = scratch / "uninterrupted.sqlite";
    const auto reference =
        run_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", uninterrupted.string()});
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    EXPECT_EQ(stored_count(db), total) << "every run once: the identity is unique";
    EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM runs WHERE status = 'done'"), std::to_string(total));
    EXPECT_EQ(differences(db, uninterrupted), 0u);
}

// Ctrl-C: the process still ends at once by the signal, having said what it
// stored, and the named command takes the study up again.
TEST(study_processes, ctrl_c_stops_a_run_at_once_and_says_how_many_runs_are_stored_and_how_to_resume) {
    testing::scratch_directory scratch;
    const auto study = testing::write_file(scratch / "study.toml", four_hundred_runs);
    const auto db = scratch / "elsewhere.sqlite";
    const std::size_t total = four_hundred;
    // One run of the study is in the database before: the interrupted run did not store it.
    const auto one_run = testing::write_file(scratch / "one.toml", std::string(testing::quick_base) +
                                                                       "[sweep]\narrival_rate = [10]\nsimulation-time = [20]\n");
    // Puts one run of the study into the database beforehand, so that the number stored by the
    // interrupted run and the number in the database differ by one.
    const auto seeded = run_child({RESMAC_STUDY_EXE, "run", one_run.string(), "--db", db.string()});
    ASSERT_EQ(seeded.exit_code, 0) << seeded.err;

    const pid_t first =
        testing::start_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2", "--db", db.string()},
                               scratch / "first.out", scratch / "first.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The seeded run counts towards these 30, so at least 29 come from the process about to be
    // interrupted.
    while (stored_count(db) < 30 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(kill(first, SIGINT), 0);
    const auto signalled = std::chrono::steady_clock::now();
    int status = 0;
    // Calls waitpid directly because the raw status is needed: it tells a process ended by SIGINT
    // from one that caught the signal and exited with a code of its own.
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "ended by the signal, as before";
    // Read after the process has ended, so the count is final and can be held against the message.
    // With 45 runs in the database, the message must say that this run stored 44.
    const std::size_t held = stored_count(db);
    ASSERT_LT(held, total) << "the study finished before it could be interrupted; make its runs longer";
    // The whole of standard error is compared, so nothing else may be printed there. The command
    // it names must include --db, because this database does not lie at the default place for
    // study.toml.
    EXPECT_EQ(testing::read_file(scratch / "first.err"),
              "interrupted: this run stored " + std::to_string(held - 1) + " runs; " + std::to_string(held) +
                  " runs of the study are in " + db.string() + "; 'resmac-study run " + study.string() + " --db " +
                  db.string() + "' resumes it\n");

    // Carries out the command that the message named, to show that it does complete the study.
    const auto second = run_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", db.string()});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(stored_count(db), total);
}

// Four processes start the same study on a database that does not exist yet, so they compete both
// to create it and to store the same runs.
TEST(study_processes, four_first_runs_at_once_on_a_new_database_all_succeed) {
    testing::scratch_directory scratch;
    const auto study = testing::write_file(scratch / "crowd.toml", std::string(testing::quick_base) +
                                                                        "[sweep]\nN-user = [2, 3, 4, 5]\n");
    // How the processes meet depends on timing, so the race is repeated, each round with a new
    // database file.
    for (int round = 0; round < 5; ++round) {
        const auto db = scratch / ("crowd-" + std::to_string(round) + ".sqlite");
        std::vector<pid_t> runs;
        for (int p = 0; p < 4; ++p) {
            const std::string name = "crowd-" + std::to_string(round) + "-" + std::to_string(p);
            runs.push_back(testing::start_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", db.string()},
                                                  scratch / (name + ".out"), scratch / (name + ".err")));
        }
        // Waiting starts only after all four have been started; waiting inside the first loop
        // would run them one after another.
        for (int p = 0; p < 4; ++p) {
            const std::string name = "crowd-" + std::to_string(round) + "-" + std::to_string(p);
            EXPECT_EQ(testing::wait_for_child(runs[p]), 0) << testing::read_file(scratch / (name + ".err"));
            // Success alone is not enough: no process may report trouble that it met on the way,
            // such as a locked database.
            EXPECT_EQ(testing::read_file(scratch / (name + ".err")), "");
        }
        // Each process was asked for all four points, yet every run is stored once, so the count
        // is 4 and not 16.
        EXPECT_EQ(stored_count(db), 4u);
    }
}

// An export as a database from before runs recorded their commit gives it.
std::string as_before_commits(const std::string& text) {
    // The commas on both sides make the commit match only as a whole CSV field, not as part of a
    // longer one. With commit abc, "1,abc,2" becomes "1,unknown,2". Text without such a field
    // comes back unchanged.
    std::string commit(",");
    commit.append(build_commit()).push_back(',');
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(commit); at != std::string::npos; at = text.find(commit, from)) {
        result.append(text, from, at - from).append(",unknown,");
        from = at + commit.size();
    }
    return result.append(text, from, std::string::npos);
}

// Reads one set of runs from a current database and from copies in two old schema versions,
// without write access, and expects the same answers from all of them. Only afterwards are the old
// copies upgraded by a normal run, since that changes the files.
TEST(study_processes, readers_without_write_access_read_new_and_old_databases_as_they_are) {
    testing::scratch_directory scratch;
    const auto study = testing::write_file(scratch / "shared.toml", std::string(testing::quick_base) +
                                                                         "[sweep]\nN-user = [2, 6]\n"
                                                                         "[replications]\ncount = 3\n");
    const auto shelf = scratch / "shelf";
    std::filesystem::create_directory(shelf);
    const auto current = shelf / "current.sqlite";
    const auto first = shelf / "version-1.sqlite";   // no index by point, no commits
    const auto fourth = shelf / "version-4.sqlite";  // distributions a row per number
    ASSERT_EQ(run_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", current.string()}).exit_code,
              0);
    // Both old copies are made from the current database, so any difference in what the readers
    // print comes from the schema version and not from the results.
    testing::make_old_version_copy(current, first, 1);
    testing::make_old_version_copy(current, fourth, 4);

    const std::vector<std::vector<std::string>> readers{
        {"status"}, {"summary"}, {"export", "--format", "csv"}, {"export", "--format", "json", "--summary"}};
    for (const auto& reader : readers) {
        std::vector<std::string> argv{RESMAC_STUDY_EXE, reader[0], study.string()};
        // The reader's own options go between the study and --db. The database path must stay the
        // last argument, because the loop below swaps it through argv.back().
        argv.insert(argv.end(), reader.begin() + 1, reader.end());
        argv.insert(argv.end(), {"--db", current.string()});
        // The answer on the current database with normal access is what the readers without access
        // are held against.
        const auto with_access = run_child(argv);
        ASSERT_EQ(with_access.exit_code, 0) << with_access.err;
        for (const auto& db : {current, first, fourth}) {
            argv.back() = db.string();
            // Taken before the reader starts, so that the comparison at the end of the loop would
            // reveal even an upgrade that left the answers the same.
            const std::string bytes = testing::read_file(db);
            const auto without = testing::run_process_without_write_access(argv, shelf, scratch.path());
            EXPECT_EQ(without.exit_code, 0) << reader[0] << " on " << db << ": " << without.err;
            EXPECT_EQ(without.err, "");
            // Two values of N-user with three replications each make the 6 runs done.
            if (reader[0] == "status")
                EXPECT_NE(without.out.find("done: 6\nfailed: 0\npending: 0\n"), std::string::npos) << without.out;
            else
                EXPECT_EQ(without.out, db == first ? as_before_commits(with_access.out) : with_access.out)
                    << reader[0] << " on " << db;
            EXPECT_EQ(testing::read_file(db), bytes) << "the file is unchanged";
        }
    }
    for (const auto& [old, version] : {std::pair{first, "1"}, std::pair{fourth, "4"}}) {
        // The recorded version must still be the old one after all the reading above; it is the
        // run below that raises it.
        EXPECT_EQ(testing::raw_value(old, "SELECT value FROM store_info WHERE key = 'schema_version'"), version);
        const auto upgrade = run_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", old.string()});
        EXPECT_EQ(upgrade.exit_code, 0) << upgrade.err;
        EXPECT_EQ(testing::raw_value(old, "SELECT value FROM store_info WHERE key = 'schema_version'"),
                  std::to_string(current_schema_version()));
        // The upgraded copy must hold what the current database holds, including the
        // distributions, which version 4 kept in another form.
        EXPECT_EQ(differences(old, current), 0u) << "upgraded from version " << version;
    }
}

// The replications each point ended with, in point order.
std::string counts_per_point(const std::filesystem::path& db) {
    // The runs are grouped by arrival rate alone, which identifies a point only in a study that
    // sweeps nothing else. The result is one line of counts such as "10 14 22 30", so two
    // databases can be compared as text.
    return testing::raw_value(db, "SELECT group_concat(n, ' ') FROM (SELECT count(*) AS n FROM runs "
                                  "GROUP BY arrival_rate ORDER BY arrival_rate)");
}

// The number of replications is decided while the study runs, from the precision reached so far.
// The test therefore checks that neither the thread count nor a kill changes where each point
// stops, as well as the results themselves.
TEST(study_processes, a_precision_study_ends_with_the_same_runs_on_any_threads_and_after_a_kill) {
    testing::scratch_directory scratch;
    // Runs of a few milliseconds; the points need from about ten to about
    // thirty replications in batches of two, so the study takes a dozen rounds.
    std::string base(testing::quick_base);
    // The 21 is the length of the text searched for. If the base study no longer contains that
    // text, find returns npos and replace throws, so the test cannot go on with the short
    // simulation time.
    base.replace(base.find("simulation-time = 0.5"), 21, "simulation-time = 40");
    const auto study = testing::write_file(scratch / "precise.toml",
                                           base + "[sweep]\narrival_rate = [20, 100, 300, 600]\n[replications]\n"
                                                  "precision = 0.008\nfigures = [\"total_delay\"]\nmin = 4\n"
                                                  "max = 40\nbatch = 2\n");
    const auto one = scratch / "one.sqlite", eight = scratch / "eight.sqlite", killed = scratch / "killed.sqlite";
    // One and eight threads finish runs in different orders, which must not influence when a point
    // has enough replications.
    for (const auto& [db, jobs] : {std::pair{one, "1"}, std::pair{eight, "8"}}) {
        const auto run = run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", jobs, "--db", db.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    const std::string counts = counts_per_point(one);
    std::istringstream words(counts);
    // The set keeps each count once. With a single distinct count, the points would all have
    // stopped alike and the comparisons below would prove little about the stopping rule.
    const std::set<std::string> distinct{std::istream_iterator<std::string>(words), {}};
    EXPECT_GT(distinct.size(), 1u) << "the points were meant to need different counts: " << counts;
    const std::size_t total = stored_count(one);
    EXPECT_EQ(counts_per_point(eight), counts);
    EXPECT_EQ(differences(one, eight), 0u);

    // Killed after the first round (16 runs), in the middle of the later ones.
    const pid_t first = testing::start_child(
        {RESMAC_STUDY_EXE, "run", study.string(), "-j", "2", "--db", killed.string()}, scratch / "first.out",
        scratch / "first.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Four points with a minimum of 4 replications make the 16 runs of the first round. Waiting
    // for 24 ensures that the kill comes after replications have been added beyond that minimum.
    while (stored_count(killed) < 24 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(testing::wait_for_child(first), -1) << "killed, not finished";
    const std::size_t survived = stored_count(killed);
    ASSERT_GE(survived, 24u);
    // The total is known only from the finished study above, as the plan itself does not fix it.
    ASSERT_LT(survived, total) << "the study finished before it could be killed; make its runs longer";
    const auto resumed =
        run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "3", "--db", killed.string()});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    // The resumed study has to reach the same decisions from the stored runs as one that was never
    // stopped, so the counts must agree as well as the rows.
    EXPECT_EQ(counts_per_point(killed), counts);
    EXPECT_EQ(differences(one, killed), 0u);

    const auto again =
        run_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", killed.string()});
    // Running the finished study again must add no replications: it finds from the stored runs
    // that every point is complete, and says so in its first line.
    EXPECT_EQ(lines_of(again.out).at(0),
              "nothing to run: all " + std::to_string(total) + " runs of the study are in " + killed.string());
}

TEST(study_processes, a_bad_study_file_gets_one_line_and_a_failing_status) {
    testing::scratch_directory scratch;
    // The third line is "r = 3.5" and its value starts in column 5, which is where the message
    // must point with 3:5.
    const auto study = testing::write_file(scratch / "bad.toml", "[base]\nW_0 = 8\nr = 3.5\n");
    // The commands must give the same single line on standard error, whether they would write to
    // the database or only read it.
    for (const char* command : {"run", "status", "summary"}) {
        const auto result = run_child({RESMAC_STUDY_EXE, command, study.string()});
        EXPECT_EQ(result.exit_code, 1) << command;
        EXPECT_EQ(result.err, study.string() + ":3:5: r must be an integer, not 3.5\n") << command;
        EXPECT_EQ(result.out, "") << command;
    }
    // The study file is refused before a database is created, so not even an empty one is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(scratch / "bad.sqlite"));

    const auto no_command = run_child({RESMAC_STUDY_EXE});
    EXPECT_NE(no_command.exit_code, 0);
    // The study file is still the bad one, yet the message concerns the format alone: the option
    // is checked before the file is read.
    const auto bad_format =
        run_child({RESMAC_STUDY_EXE, "export", study.string(), "--format", "xml"});
    EXPECT_EQ(bad_format.exit_code, 1);
    EXPECT_EQ(bad_format.err, "--format xml: the formats are csv and json\n");
}

}  // namespace
}  // namespace resmac::study
