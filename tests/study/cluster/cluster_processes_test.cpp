/*
 * Runs the study program as separate processes and checks that a study split into shares ends in
 * the same database as the study run by one process. Most tests follow one path: a study file is
 * written, shares are run directly, from printed job lines or by Slurm, their records gather in a
 * share directory, and merge brings them into a database to be compared with the reference. Other
 * tests tear, forge, duplicate or redirect files on the way and check what is refused and what is
 * kept. Tests that need GNU parallel or a local Slurm are skipped where these cannot run.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "study/cluster/record_line.hpp"
#include "study/cluster/share_file.hpp"
#include "study/cluster/study_identity.hpp"
#include "study/programs.hpp"
#include "study/store/result_store.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::run_child;
namespace fs = std::filesystem;

// Thirty-six quick runs of unequal cost.
const std::string sharded_study = std::string(testing::quick_base) +
                                  "[sweep]\nN-user = [2, 5, 12]\narrival_rate = [50, 400]\n"
                                  "[replications]\ncount = 6\nseed = -7\n";

// A file that does not exist yet counts as 0 lines, which lets a test poll for it. A last line
// without its newline is counted too, so a torn record adds one.
std::size_t line_count(const fs::path& path) {
    std::ifstream in(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

std::size_t stored_runs(const fs::path& database) { return result_store::open_existing(database).statuses().size(); }

// A study split into shares next to the same study run by `run` on one machine.
class sharded : public ::testing::Test {
protected:
    // The reference database is made anew for each test. The ASSERT matters: a fatal failure in
    // SetUp keeps the test body from running against a missing reference.
    void SetUp() override {
        study_ = testing::write_file(scratch_ / "sharded.toml", sharded_study);
        const auto local = run_child({RESMAC_STUDY_EXE, "run", study_.string(), "--db", reference_.string()});
        ASSERT_EQ(local.exit_code, 0) << local.err;
    }

    // Takes the arguments by value so that the program's path can be put in front without touching
    // the caller's list.
    testing::child_result study(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), RESMAC_STUDY_EXE);
        return run_child(arguments);
    }
    testing::child_result run_share(const std::string& share, const fs::path& directory) {
        return study({"run", study_.string(), "--shard", share, "--out", directory.string()});
    }
    // Returns the result unchecked, since many tests expect a merge to fail. It writes to merged_;
    // tests that need another database call study themselves.
    testing::child_result merge(const std::vector<fs::path>& directories) {
        std::vector<std::string> arguments{"merge", study_.string(), "--db", merged_.string()};
        for (const fs::path& directory : directories) arguments.push_back(directory.string());
        return study(arguments);
    }
    std::vector<std::string> job_lines(std::size_t shares, const fs::path& directory,
                                       const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{"jobs", study_.string(), "--shards", std::to_string(shares), "--out",
                                           directory.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto jobs = study(arguments);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(jobs.exit_code, 0) << jobs.err;
        std::vector<std::string> lines;
        std::istringstream in(jobs.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Has to stay the first member: the paths below are built from it in order of declaration, and
    // it is destroyed after them.
    testing::scratch_directory scratch_;
    fs::path study_;
    fs::path reference_ = scratch_ / "reference.sqlite";
    fs::path merged_ = scratch_ / "merged.sqlite";
    fs::path shares_ = scratch_ / "shares";
};

TEST_F(sharded, gnu_parallel_runs_the_job_lines_and_the_merge_equals_one_machine) {
    const auto parallel = find_on_path("parallel");
    // The skip comes before any share is run, so a machine without the tool reports a skipped test
    // and not a failure.
    if (!parallel) GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
    const std::vector<std::string> lines = job_lines(8, shares_);
    ASSERT_EQ(lines.size(), 8u);
    std::string jobs;
    for (const std::string& line : lines) jobs += line + "\n";
    const fs::path job_file = testing::write_file(scratch_ / "jobs.txt", jobs);

    // With no command given, each line of the file after :::: is run as a whole command. The halt
    // setting stops everything at the first failing job and makes the exit code tell of it, and
    // --will-cite suppresses the citation notice.
    const auto ran = run_child({parallel->string(), "--will-cite", "--halt", "now,fail=1", "-j", "4", "::::",
                                  job_file.string()});
    ASSERT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_EQ(share_files_in(shares_).size(), 8u);
    const auto merged = merge({shares_});
    ASSERT_EQ(merged.exit_code, 0) << merged.err;
    // The whole line is compared: 3 x 2 points with 6 replications are 36 runs, and none can be
    // held already in a new database.
    EXPECT_EQ(merged.out, "merged 36 new records into " + merged_.string() + "; 0 held already\n");
    testing::expect_same_runs(merged_, reference_);
}

TEST_F(sharded, the_time_series_of_shares_reach_the_merged_database_as_one_machine_stores_them) {
    // The usual reference was run without --series, so this test needs a second one that holds the
    // series as well.
    const fs::path with_series = scratch_ / "with-series.sqlite";
    const auto local = study({"run", study_.string(), "--db", with_series.string(), "--series"});
    ASSERT_EQ(local.exit_code, 0) << local.err;
    // The job lines pass --series on to every share.
    for (const std::string& line : job_lines(2, shares_, {"--series"})) {
        // Each line goes through a shell, as it would when a user runs it, so its quoting is
        // tested along with its arguments.
        const auto ran = run_child({"/bin/sh", "-c", line});
        ASSERT_EQ(ran.exit_code, 0) << line << "\n" << ran.err;
    }
    const auto merged = merge({shares_});
    ASSERT_EQ(merged.exit_code, 0) << merged.err;
    EXPECT_EQ(testing::raw_value(merged_, "SELECT count(*) FROM run_series"), "36");
    testing::expect_same_runs(merged_, with_series);
}

TEST(sharded_precision, rounds_of_shares_under_gnu_parallel_end_with_the_runs_of_one_machine) {
    const auto parallel = find_on_path("parallel");
    if (!parallel) GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
    testing::scratch_directory scratch;
    // Points that need from four to some twenty replications, two at a time.
    std::string base(testing::quick_base);
    // The text replaced is 21 characters long. If the base study no longer held it, find would
    // return npos and replace would throw, so a change there cannot go unnoticed.
    base.replace(base.find("simulation-time = 0.5"), 21, "simulation-time = 10");
    const fs::path study = testing::write_file(scratch / "precise.toml",
                                               base + "[sweep]\narrival_rate = [20, 100, 600]\n[replications]\n"
                                                      "precision = 0.01\nfigures = [\"total_delay\"]\nmin = 4\n"
                                                      "max = 24\nbatch = 2\n");
    const fs::path reference = scratch / "reference.sqlite", merged = scratch / "merged.sqlite";
    const fs::path shares = scratch / "shares", job_file = scratch / "jobs.txt";
    const auto tool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), RESMAC_STUDY_EXE);
        return run_child(arguments);
    };
    ASSERT_EQ(tool({"run", study.string(), "--db", reference.string()}).exit_code, 0);

    std::string last_merge;
    int rounds = 0;
    // A round is jobs, then the shares, then merge. The order matters, as jobs reads the merged
    // database to decide what is still needed. From min 4 in steps of 2 to max 24 there are at
    // most 11 rounds, so the limit of 30 only ends a study that never finishes.
    for (; rounds < 30; ++rounds) {
        const auto jobs = tool({"jobs", study.string(), "--shards", "3", "--out", shares.string(), "--db",
                                merged.string()});
        ASSERT_EQ(jobs.exit_code, 0) << jobs.err;
        // Empty output with exit code 0 is how jobs tells that the study is complete; the reason
        // goes to standard error, so that a job file made from the output stays empty.
        if (jobs.out.empty()) {
            EXPECT_EQ(jobs.err, "no round to run: every point of " + merged.string() +
                                    " has reached the target or max\n");
            break;
        }
        testing::write_file(job_file, jobs.out);
        const auto ran = run_child({parallel->string(), "--will-cite", "--halt", "now,fail=1", "-j", "3", "::::",
                                      job_file.string()});
        ASSERT_EQ(ran.exit_code, 0) << ran.out << ran.err;
        const auto merge = tool({"merge", study.string(), "--db", merged.string(), shares.string()});
        ASSERT_EQ(merge.exit_code, 0) << merge.err;
        last_merge = merge.out;
    }
    // The loop leaves before the count goes up, so rounds counts those that were run and merged,
    // not the last question to jobs.
    EXPECT_GT(rounds, 2) << "the study was meant to need several rounds";
    // The merge of the last round already has to say that nothing is left, without another call to
    // jobs.
    EXPECT_NE(last_merge.find("\nno further round is needed: every point has reached the target or max\n"),
              std::string::npos)
        << last_merge;
    testing::expect_same_runs(merged, reference);
}

TEST_F(sharded, merging_twice_changes_nothing_and_status_counts_what_is_not_merged) {
    for (const char* share : {"0/3", "1/3", "2/3"}) ASSERT_EQ(run_share(share, shares_).exit_code, 0);
    // No merge has made the database yet; status must still succeed and count all 36 records as
    // not merged.
    const auto before = study({"status", study_.string(), "--db", merged_.string(), "--out", shares_.string()});
    ASSERT_EQ(before.exit_code, 0) << before.err;
    EXPECT_NE(before.out.find("records in " + shares_.string() + ": 36\nnot merged yet: 36\n"), std::string::npos)
        << before.out;
    EXPECT_NE(before.out.find("identity: " + study_identity(plan_study(read_study_file(study_)))), std::string::npos);

    ASSERT_EQ(merge({shares_}).exit_code, 0);
    const std::string first = testing::read_file(merged_);
    const auto again = merge({shares_});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    // Records equal to the stored ones count as held and are no error, so a merge can be repeated
    // after an interruption.
    EXPECT_EQ(again.out, "merged 0 new records into " + merged_.string() + "; 36 held already\n");
    EXPECT_EQ(stored_runs(merged_), 36u);
    testing::expect_same_runs(merged_, reference_);
    const auto after = study({"status", study_.string(), "--db", merged_.string(), "--out", shares_.string()});
    EXPECT_NE(after.out.find("not merged yet: 0\n"), std::string::npos) << after.out;
}

TEST_F(sharded, a_torn_last_line_is_skipped_by_merge_and_repaired_by_running_the_share_again) {
    ASSERT_EQ(run_share("0/2", shares_).exit_code, 0);
    ASSERT_EQ(run_share("1/2", shares_).exit_code, 0);
    const fs::path file = share_file_path(shares_, {1, 2});
    const std::size_t lines = line_count(file);
    const std::string text = testing::read_file(file);
    // The text ends in a newline, so the search starts one character before it and finds the end
    // of the line above. For "ab\ncd\n", of size 6, it starts at 4, finds 2 and gives 3, the start
    // of "cd".
    const std::size_t last_line = text.rfind('\n', text.size() - 2) + 1;
    // Keeps half of the last line and no newline, as a write cut off midway would. In the same
    // example the size becomes 3 + 3 / 2 = 4, which leaves "ab\nc".
    fs::resize_file(file, last_line + (text.size() - last_line) / 2);

    const auto torn = merge({shares_});
    // The exit code is 1 although the other 35 records are stored: a caller has to learn that
    // something is missing.
    EXPECT_EQ(torn.exit_code, 1);
    EXPECT_NE(torn.err.find(file.string() + ":" + std::to_string(lines) + ": torn record"), std::string::npos)
        << torn.err;
    EXPECT_EQ(stored_runs(merged_), 35u) << "everything else was merged";

    const auto rerun = run_share("1/2", shares_);
    ASSERT_EQ(rerun.exit_code, 0) << rerun.err;
    EXPECT_NE(rerun.err.find("dropped 1 torn or damaged line"), std::string::npos) << rerun.err;
    // Only the run whose line was torn is done again; the others are taken from the file as they
    // are.
    EXPECT_NE(rerun.out.find(std::to_string(lines - 1) + " in " + file.string() + " already, 1 to do"),
              std::string::npos)
        << rerun.out;
    // The dropped line and the new one balance out, so the file has as many lines as before it was
    // torn.
    EXPECT_EQ(line_count(file), lines);
    const auto repaired = merge({shares_});
    EXPECT_EQ(repaired.exit_code, 0) << repaired.err;
    testing::expect_same_runs(merged_, reference_);
}

TEST_F(sharded, a_share_killed_midway_and_run_again_holds_every_run_exactly_once) {
    // Runs of some 15 ms each, so that the share is still running when killed.
    study_ = testing::write_file(scratch_ / "slow.toml",
                                 std::string(testing::quick_base) +
                                     "[sweep]\nsimulation-time = { from = 100, to = 119, step = 1 }\n");
    const fs::path file = share_file_path(shares_, {0, 1});
    // Started without waiting, unlike run_child, so that the test can watch the file grow and kill
    // the process midway.
    const pid_t share = testing::start_child(
        {RESMAC_STUDY_EXE, "run", study_.string(), "--shard", "0/1", "--out", shares_.string()},
        scratch_ / "share.out", scratch_ / "share.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Three lines show that some records are written while most of the 20 runs are still to come.
    // The deadline ends the wait if the share never writes anything.
    while (line_count(file) < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(kill(share, SIGKILL), 0);
    // A share that had ended by itself would give its own exit code here, so this also shows that
    // the signal came in time.
    EXPECT_EQ(testing::wait_for_child(share), -1) << "killed, not finished";
    ASSERT_LT(line_count(file), 20u) << "the share finished before it could be killed; make its runs longer";

    ASSERT_EQ(run_share("0/1", shares_).exit_code, 0);
    std::map<run_identity, int> times;
    for (const share_line& line : read_share_file(file)) {
        // The kill may have cut a record in two. Every line must be readable now, so the second
        // run has to remove such a remainder before it appends.
        ASSERT_TRUE(line.reading.found) << line.reading.problem;
        ++times[line.reading.found->record.identity()];
    }
    const study_plan plan = plan_study(read_study_file(study_));
    // Checked before the loop below, because times[...] adds a missing run with a count of 0. With
    // the sizes equal and each count 1, no run is missing, doubled or foreign.
    ASSERT_EQ(times.size(), plan.runs.size());
    for (const planned_run& run : plan.runs) EXPECT_EQ(times[run.identity()], 1);
}

// A share file holding one record made from a real one by `change`.
fs::path altered_share(const fs::path& directory, const fs::path& from, void (*change)(study_record&)) {
    const std::vector<share_line> lines = read_share_file(from);
    // Takes the first line as the model; the share file must have at least one line, and that line
    // must be readable.
    study_record record = *lines.at(0).reading.found;
    change(record);
    fs::create_directories(directory);
    // record_line works out the checksum again for the changed record. The line is therefore
    // whole, and only a check of its contents can refuse it. The file is named as share 0 of 1
    // whatever share the model came from.
    return testing::write_file(share_file_path(directory, {0, 1}), record_line(record.record, record.study) + "\n");
}

TEST_F(sharded, merge_refuses_records_that_do_not_belong_and_leaves_the_database_as_it_was) {
    for (const char* share : {"0/2", "1/2"}) ASSERT_EQ(run_share(share, shares_).exit_code, 0);
    // The genuine records are stored first. The last case below depends on it: its record is
    // refused only because another one of the same run is in the database.
    ASSERT_EQ(merge({shares_}).exit_code, 0);
    const fs::path real = share_file_path(shares_, {0, 2});
    struct refused_case {
        const char* what;
        void (*change)(study_record&);
        const char* message;
    };
    // Each case changes one thing a record is matched by: the study it names, the arguments of its
    // run, the rules of its run, and at last a figure. A difference of 1e-12 is enough, as records
    // are compared exactly and not within a tolerance.
    const refused_case cases[] = {
        {"another study", [](study_record& r) { r.study = "00000000deadbeef"; }, "a record of another study"},
        {"arguments of no run", [](study_record& r) { r.record.parameters.seed = -1000; }, "is not a run of this study"},
        {"rules of no run", [](study_record& r) { r.record.parameters.backoff = 2; },
         " with backoff = linear (replication "},
        {"a different record", [](study_record& r) { r.record.results.figures[0] += 1e-12; },
         "a different record of this run is merged or stored already"},
    };
    const std::string stored = testing::read_file(merged_);
    for (const refused_case& c : cases) {
        const fs::path directory = scratch_ / c.what;
        const fs::path file = altered_share(directory, real, c.change);
        const auto refused = merge({directory});
        EXPECT_EQ(refused.exit_code, 1) << c.what;
        EXPECT_NE(refused.err.find(file.string() + ":1: "), std::string::npos) << c.what << ": " << refused.err;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << c.what << ": " << refused.err;
        // Compares the database file byte for byte, so a refused merge may not even rewrite it
        // with the same contents.
        EXPECT_EQ(testing::read_file(merged_), stored) << c.what << ": the database is unchanged";
    }
    testing::expect_same_runs(merged_, reference_);

    // Two different records of one run in the files, merged into a new database:
    // nothing tells the genuine one from the other, whichever comes first, so
    // neither is stored and the run stays pending; every other run is stored.
    const fs::path pair = scratch_ / "pair";
    // The altered record goes into the file of share 0/1 and the genuine one, copied below, into
    // that of share 0/2. Both describe the first run of the genuine file, so two files of one
    // directory disagree.
    altered_share(pair, real, [](study_record& r) { r.record.results.figures[0] += 1e-12; });
    fs::copy_file(real, share_file_path(pair, {0, 2}));
    const fs::path fresh = scratch_ / "fresh.sqlite";
    const auto both = study({"merge", study_.string(), "--db", fresh.string(), pair.string()});
    EXPECT_EQ(both.exit_code, 1);
    // The altered file is read first, so the conflict is reported at the genuine one, with the
    // place of the other. Both places are needed, since the message cannot say which is right.
    EXPECT_NE(both.err.find(share_file_path(pair, {0, 2}).string() + ":1: a different record of the run at " +
                            share_file_path(pair, {0, 1}).string() +
                            ":1; neither is stored and the run stays pending"),
              std::string::npos)
        << both.err;
    // Of the genuine file's records only the disputed one is left out. If it had 18 lines, 17
    // would be stored and the status below would show 36 - 17 = 19 pending.
    EXPECT_EQ(stored_runs(fresh), line_count(real) - 1);
    const auto pending = study({"status", study_.string(), "--db", fresh.string()});
    EXPECT_NE(pending.out.find("pending: " + std::to_string(36 - (line_count(real) - 1)) + "\n"), std::string::npos)
        << pending.out;
    // The genuine record merged alone settles the run.
    const auto settled = study({"merge", study_.string(), "--db", fresh.string(), shares_.string()});
    // The refusal leaves no trace that would block the run: once its records no longer disagree, a
    // merge fills in the disputed run and those of the other share.
    EXPECT_EQ(stored_runs(fresh), 36u) << settled.err;

    // A share of another study is refused when the share is run, too.
    testing::write_file(scratch_ / "other.toml", std::string(testing::quick_base));
    // The file of share 0/2 already holds records of the first study. Running must stop there and
    // not append, or one file would mix the records of two studies.
    const auto other = study({"run", (scratch_ / "other.toml").string(), "--shard", "0/2", "--out", shares_.string()});
    EXPECT_EQ(other.exit_code, 1);
    EXPECT_NE(other.err.find("a record of another study"), std::string::npos) << other.err;
}

// Another study's shares by mistake: one line for their many records, not one each.
TEST_F(sharded, merge_tells_the_records_of_another_study_in_one_line) {
    const fs::path other = testing::write_file(scratch_ / "other.toml", std::string(testing::quick_base) +
                                                                            "[sweep]\narrival_rate = [10, 20, 30, 40, 50]\n");
    const fs::path theirs = scratch_ / "theirs";
    ASSERT_EQ(study({"run", other.string(), "--shard", "0/1", "--out", theirs.string()}).exit_code, 0);
    const auto refused = merge({theirs});
    EXPECT_EQ(refused.exit_code, 1);
    const std::string file = share_file_path(theirs, {0, 1}).string();
    const std::string identity = study_identity(plan_study(read_study_file(study_)));
    const std::string their_identity = study_identity(plan_study(read_study_file(other)));
    // Five records share one reason, so the first three places are written out and the other two
    // only counted. The whole of standard error is compared, which shows that nothing else is
    // printed.
    EXPECT_EQ(refused.err, file + ":1, " + file + ":2, " + file + ":3 and 2 more (5 lines): a record of another study (" +
                               their_identity + ", this one is " + identity + "); refused\n"
                               "5 records refused and 0 lines skipped; see above\n");

    // A few are still named each on a line of its own, as before.
    const fs::path few = scratch_ / "few";
    ASSERT_EQ(study({"run", other.string(), "--shard", "0/2", "--out", few.string()}).exit_code, 0);
    const fs::path few_file = share_file_path(few, {0, 2});
    const std::size_t lines = read_share_file(few_file).size();
    // More than three lines would be gathered into one message, and the expectation built below,
    // one message for each line, would no longer hold.
    ASSERT_LE(lines, 3u);
    std::string expected;
    for (std::size_t line = 1; line <= lines; ++line)
        expected += few_file.string() + ":" + std::to_string(line) + ": a record of another study (" + their_identity +
                    ", this one is " + identity + "); refused\n";
    EXPECT_EQ(merge({few}).err, expected + std::to_string(lines) + " records refused and 0 lines skipped; see above\n");
}

// A forged line whose checksum was made to match, with an argument that is no
// number (null is how a record writes NaN): it is no run's record, and it is
// skipped by itself as damaged, with its place; the genuine records around it
// are all stored.
TEST_F(sharded, a_forged_record_whose_argument_is_no_number_is_skipped_alone_and_the_others_are_stored) {
    ASSERT_EQ(run_share("0/1", shares_).exit_code, 0);
    const fs::path real = share_file_path(shares_, {0, 1});
    const fs::path forged_directory = scratch_ / "forged";
    // record_line writes the NaN as null and adds a matching checksum, so the line passes as
    // undamaged and is stopped only by the check that an argument is a finite number.
    const fs::path forged = altered_share(forged_directory, real, [](study_record& r) {
        r.record.parameters.arrival_rate = std::numeric_limits<double>::quiet_NaN();
    });
    ASSERT_NE(testing::read_file(forged).find("\"arrival_rate\":null"), std::string::npos);
    // Puts the forged line first, with all 36 genuine records after it, among them the one it was
    // made from. A merge that stopped at the first bad line would store none of them.
    testing::write_file(forged, testing::read_file(forged) + testing::read_file(real));
    const auto merged = merge({forged_directory});
    EXPECT_EQ(merged.exit_code, 1);
    EXPECT_NE(merged.err.find(forged.string() + ":1: damaged record: parameter arrival_rate must be a finite number, "
                                                "not null"),
              std::string::npos)
        << merged.err;
    EXPECT_EQ(std::count(merged.err.begin(), merged.err.end(), '\n'), 2) << "its line and the tally: " << merged.err;
    // A skipped line does not keep the others out, yet it still makes the exit code 1.
    EXPECT_EQ(merged.out, "merged 36 new records into " + merged_.string() + "; 0 held already, 1 skipped\n");
    testing::expect_same_runs(merged_, reference_);

    // Running the share on that file drops the line and keeps the others.
    const auto rerun = study({"run", study_.string(), "--shard", "0/1", "--out", forged_directory.string()});
    ASSERT_EQ(rerun.exit_code, 0) << rerun.err;
    EXPECT_NE(rerun.err.find("dropped 1 torn or damaged line"), std::string::npos) << rerun.err;
    // The share counts the 36 genuine records as done after dropping the forged one, so cleaning
    // the file costs no new run.
    EXPECT_NE(rerun.out.find("36 in " + forged.string() + " already, 0 to do"), std::string::npos) << rerun.out;
}

// A share file in the place of a symbolic link would append records to
// whatever file the link names; the link is refused and the file untouched,
// and so for every file written into a share directory.
TEST_F(sharded, a_share_file_that_is_a_symbolic_link_is_refused) {
    // The target is empty, so its size of 0 afterwards shows that not even part of a record was
    // written through the link.
    const fs::path victim = testing::write_file(scratch_ / "victim.txt", "");
    fs::create_directories(shares_);
    const fs::path link = share_file_path(shares_, {0, 1});
    fs::create_symlink(victim, link);
    const auto refused = run_share("0/1", shares_);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, link.string() +
                               ": is a symbolic link; the files of a share directory are written only as files of "
                               "their own, so remove the link\n");
    EXPECT_EQ(fs::file_size(victim), 0u);
    // The link is still there: the program leaves its removal to the user and does not replace it
    // with a file.
    EXPECT_TRUE(fs::is_symlink(link));

    // The same for the file a repair writes beside a share file.
    fs::remove(link);
    ASSERT_EQ(run_share("0/1", shares_).exit_code, 0);
    // The added text has no newline and is no record, so the next run finds a torn line and has to
    // repair the file. This is what brings the .repair file into use.
    testing::write_file(link, testing::read_file(link) + "torn");
    const fs::path kept = testing::write_file(scratch_ / "kept.txt", "keep me\n");
    fs::create_symlink(kept, link.string() + ".repair");
    const auto repair = run_share("0/1", shares_);
    EXPECT_EQ(repair.exit_code, 1);
    EXPECT_NE(repair.err.find(link.string() + ".repair: is a symbolic link"), std::string::npos) << repair.err;
    // The text has to survive unchanged; opening the link for writing would already have emptied
    // the file.
    EXPECT_EQ(testing::read_file(kept), "keep me\n");

    // And for the Slurm script and a precision study's round, which `slurm` and `jobs` write there.
    const fs::path slurm_link = shares_ / "resmac-study.sbatch";
    fs::create_symlink(kept, slurm_link);
    const auto slurm = study({"slurm", study_.string(), "--shards", "2", "--out", shares_.string()});
    EXPECT_EQ(slurm.exit_code, 1);
    EXPECT_NE(slurm.err.find(slurm_link.string() + ": is a symbolic link"), std::string::npos) << slurm.err;
    const fs::path precision = testing::write_file(
        scratch_ / "precision.toml", std::string(testing::quick_base) +
                                         "[replications]\nprecision = 0.01\nfigures = [\"total_delay\"]\nmin = 2\n");
    // jobs writes the round under this .partial name, so the link is put there and not at the
    // final name of the round file.
    const fs::path round_link = scratch_ / "rounds" / "round.txt.partial";
    fs::create_directories(round_link.parent_path());
    fs::create_symlink(kept, round_link);
    const auto round = study({"jobs", precision.string(), "--shards", "2", "--out", round_link.parent_path().string()});
    EXPECT_EQ(round.exit_code, 1);
    EXPECT_NE(round.err.find(round_link.string() + ": is a symbolic link"), std::string::npos) << round.err;
    // No job line may be printed when the round could not be written, as the shares would then
    // have no round to read.
    EXPECT_EQ(round.out, "");
    EXPECT_EQ(testing::read_file(kept), "keep me\n");
}

TEST_F(sharded, job_lines_are_shell_words_a_shell_runs_as_given) {
    // The name has a quote, blanks and a command substitution, so a line that quotes it badly
    // would fail or write its share file somewhere else.
    const fs::path awkward = scratch_ / "it's a $(dir)";
    const std::vector<std::string> lines = job_lines(2, awkward);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("--shard 1/2 --out "), std::string::npos) << lines[1];
    // Each line uses one thread; the parallel work comes from running several lines at once.
    EXPECT_TRUE(lines[1].ends_with(" -j 1")) << lines[1];
    for (const std::string& line : lines) {
        const auto ran = run_child({"/bin/sh", "-c", line});
        ASSERT_EQ(ran.exit_code, 0) << line << "\n" << ran.err;
    }
    // Counting the files in the awkward directory itself shows that its name reached the program
    // whole.
    EXPECT_EQ(share_files_in(awkward).size(), 2u);
    ASSERT_EQ(merge({awkward}).exit_code, 0);
    testing::expect_same_runs(merged_, reference_);
}

// Every hostile name of the test set as the study file and as --out: `jobs`
// refuses a name with a control character, which would split its line (GNU
// parallel reads one command per line), and the lines it prints for every
// other name, all run through GNU parallel in one job file, are exactly the
// share runs, each writing its share file where it should and nothing else.
TEST(job_lines, gnu_parallel_runs_nothing_but_the_share_runs_whatever_the_names) {
    const auto parallel = find_on_path("parallel");
    if (!parallel) GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
    testing::scratch_directory scratch;
    const std::string small_study = std::string(testing::quick_base) + "[replications]\ncount = 2\nseed = -3\n";
    std::string jobs;
    std::size_t expected_jobs = 0;
    std::vector<fs::path> share_directories;
    for (std::size_t n = 0; n < testing::hostile_names.size(); ++n) {
        const std::string& name = testing::hostile_names[n];
        const fs::path place = scratch / ("case-" + std::to_string(n));
        // A name may contain a slash, in which case the study file lies deeper than the case's own
        // directory; its parent has to be made first.
        fs::create_directories((place / (name + ".toml")).parent_path());
        const fs::path hostile_study = testing::write_file(place / (name + ".toml"), small_study);
        const fs::path plain_study = testing::write_file(place / "plain.toml", small_study);
        // Each name is tried once as the study file and once as the output directory, each time
        // with a plain partner, so a failure shows which of the two was quoted wrongly.
        const std::pair<fs::path, fs::path> uses[] = {{hostile_study, place / "plain-out"},
                                                      {plain_study, place / "out" / name}};
        for (const auto& [study, directory] : uses) {
            const auto printed = run_child({RESMAC_STUDY_EXE, "jobs", study.string(), "--shards", "2", "--out",
                                              directory.string()});
            // Whatever is printed goes to GNU parallel, refused or not.
            jobs += printed.out;
            // The character is taken as unsigned so that bytes of 0x80 and above, as in UTF-8
            // names, are not negative and do not count as control characters.
            const bool splits = std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20; });
            if (splits) {
                EXPECT_EQ(printed.exit_code, 1) << printed.out;
                EXPECT_EQ(printed.out, "");
                EXPECT_NE(printed.err.find("a path with control characters cannot go into a job line"),
                          std::string::npos)
                    << printed.err;
                // The refused name may hold a newline itself, and the message must still be a
                // single line.
                EXPECT_EQ(std::count(printed.err.begin(), printed.err.end(), '\n'), 1) << printed.err;
                continue;
            }
            ASSERT_EQ(printed.exit_code, 0) << printed.err;
            // Two shards give two lines, so a name that is accepted in both uses adds four jobs to
            // the total.
            expected_jobs += 2;
            share_directories.push_back(directory);
        }
    }
    const fs::path job_file = testing::write_file(scratch / "jobs.txt", jobs);
    const fs::path job_log = scratch / "jobs.log";
    // Run in the scratch directory, where an injected `touch` would leave its file.
    const auto ran = run_child({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" --will-cite -j 4 --joblog \"$3\" :::: \"$4\"",
                                  "sh", scratch.path().string(), parallel->string(), job_log.string(),
                                  job_file.string()});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    // The log's columns: Seq Host Starttime JobRuntime Send Receive Exitval Signal Command.
    std::istringstream log(testing::read_file(job_log));
    std::string entry;
    // Skips the line of column names, which would otherwise count as a job.
    std::getline(log, entry);
    std::size_t logged = 0;
    for (; std::getline(log, entry); ++logged) {
        std::istringstream columns(entry);
        std::string column;
        // Reading seven fields leaves the seventh, Exitval, in column. The command comes after it
        // and is not looked at, so odd characters in it do no harm.
        for (int c = 0; c < 7; ++c) std::getline(columns, column, '\t');
        EXPECT_EQ(column, "0") << entry;
    }
    // A name that got a command of its own into the job file as a separate line would raise this
    // count, even if that command succeeded.
    EXPECT_EQ(logged, expected_jobs);
    for (const fs::path& directory : share_directories) EXPECT_EQ(share_files_in(directory).size(), 2u) << directory;
    EXPECT_FALSE(fs::exists(scratch / "pwned"));
    EXPECT_FALSE(fs::exists(scratch / "PWNED"));
}

TEST_F(sharded, the_slurm_command_refuses_unsafe_values_and_says_when_slurm_is_missing) {
    const auto injected = study({"slurm", study_.string(), "--shards", "4", "--out", shares_.string(), "--partition",
                                 "debug\n#SBATCH --uid=0"});
    EXPECT_EQ(injected.exit_code, 1);
    // The values are checked before anything is written, so a refused job leaves no script behind
    // that someone could submit by hand.
    EXPECT_FALSE(fs::exists(shares_ / "resmac-study.sbatch"));

    // The empty search path hides sbatch even where Slurm is installed. It is set by env for this
    // one child, so the test's own PATH stays as it is.
    const auto missing = run_child({"/usr/bin/env", "PATH=/nonexistent", RESMAC_STUDY_EXE, "slurm", study_.string(),
                                      "--shards", "4", "--out", shares_.string(), "--submit"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "sbatch is not installed (Slurm's client; on Debian: apt-get install slurm-client); nothing was "
              "submitted\n");
}

// A one-node Slurm cluster of this machine, started for the test and stopped
// by its pid files whatever happens.
class one_node_slurm {
public:
    // Starts the cluster and keeps the outcome instead of throwing, so that the test can decide
    // between skipping and failing.
    explicit one_node_slurm(const fs::path& directory) : directory_(directory) {
        const auto started = run_child({RESMAC_ONE_NODE_SLURM, "start", directory.string()});
        exit_code_ = started.exit_code;
        why_ = started.err;
        // Set in the test process itself, because the programs started later inherit its
        // environment and find this cluster through it.
        if (exit_code_ == 0) ::setenv("SLURM_CONF", (directory / "slurm.conf").c_str(), 1);
    }
    ~one_node_slurm() {
        ::unsetenv("SLURM_CONF");
        // Runs even when the start failed, so that daemons which did come up are stopped as well.
        run_child({RESMAC_ONE_NODE_SLURM, "stop", directory_.string()});
    }
    // A copy would stop the cluster when it goes out of scope, while the original is still in use.
    one_node_slurm(const one_node_slurm&) = delete;
    one_node_slurm& operator=(const one_node_slurm&) = delete;

    bool running() const { return exit_code_ == 0; }
    // The start script's exit code 3 means that this machine cannot run Slurm, which is a reason
    // to skip; any other code but 0 is a failure.
    bool cannot_start_here() const { return exit_code_ == 3; }
    const std::string& why() const { return why_; }

private:
    fs::path directory_;
    int exit_code_ = -1;
    std::string why_;
};

TEST_F(sharded, a_slurm_job_array_submitted_and_merged_equals_one_machine) {
    // A local variable, so the cluster is stopped at the end of the test body, before the fixture
    // removes the scratch directory that holds its files.
    one_node_slurm slurm(scratch_ / "slurm");
    if (slurm.cannot_start_here()) GTEST_SKIP() << "Slurm cannot start here: " << slurm.why();
    ASSERT_TRUE(slurm.running()) << slurm.why();

    const auto submitted = study({"slurm", study_.string(), "--shards", "4", "--out", shares_.string(),
                                  "--cpus-per-task", "2", "--time", "10", "--submit"});
    ASSERT_EQ(submitted.exit_code, 0) << submitted.err;
    const std::string marker = "submitted job ";
    const auto at = submitted.out.find(marker);
    ASSERT_NE(at, std::string::npos) << submitted.out;
    // Takes what lies between the marker and the end of its line. For "submitted job 42\n" found
    // at 0, the marker is 14 long and the newline is at 16, which leaves 16 - 0 - 14 = 2
    // characters, "42".
    const std::string job = submitted.out.substr(at + marker.size(), submitted.out.find('\n', at) - at - marker.size());

    const std::string squeue = find_on_path("squeue").value_or("squeue").string();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (;;) {
        const auto queue = run_child({squeue, "-h", "-j", job, "-o", "%i %T"});
        // With -h squeue prints no heading, so empty output means that no task is waiting or
        // running. A failed call also prints nothing there, so the exit code has to be 0 as well.
        if (queue.exit_code == 0 && queue.out.empty()) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the job array did not finish:\n" << queue.out;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::size_t task = 0; task < 4; ++task) {
        const fs::path output = shares_ / ("slurm-" + job + "_" + std::to_string(task) + ".out");
        EXPECT_NE(testing::read_file(output).find("share " + std::to_string(task) + "/4: "), std::string::npos)
            << output << ": " << testing::read_file(output);
        // The two threads come from --cpus-per-task 2, which has to reach the program through the
        // script's -j option.
        EXPECT_NE(testing::read_file(output).find(" on 2 threads"), std::string::npos) << testing::read_file(output);
    }
    const auto merged = merge({shares_});
    ASSERT_EQ(merged.exit_code, 0) << merged.err;
    testing::expect_same_runs(merged_, reference_);
}

// A precision study whose points stop after different numbers of rounds.
const std::string precision_study = std::string(testing::quick_base) +
                                    "[sweep]\narrival_rate = [50, 100, 200]\n"
                                    "[replications]\nprecision = 0.02\nfigures = [\"total_delay\"]\n"
                                    "min = 3\nmax = 12\nbatch = 3\nseed = -3\n";

// The same study run on one machine, the database the rounds must come to.
fs::path precision_reference(const testing::scratch_directory& scratch, const fs::path& study) {
    const fs::path reference = scratch / "precision-reference.sqlite";
    const auto ran = run_child({RESMAC_STUDY_EXE, "run", study.string(), "--db", reference.string()});
    // The function returns a path, so the failure cannot be fatal here; it is recorded, and the
    // test goes on to compare with what is there.
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    return reference;
}

std::size_t lines_starting(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    std::istringstream in(text);
    // rfind with position 0 looks only at the beginning of the line, so the same words further in
    // do not count.
    for (std::string line; std::getline(in, line);) count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

TEST_F(sharded, gnu_parallel_drives_a_precision_study_round_by_round_to_the_database_of_one_machine) {
    if (!find_on_path("parallel")) GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
    // This local name hides the fixture's study function, which is why the calls below are written
    // this->study.
    const fs::path study = testing::write_file(scratch_ / "precision.toml", precision_study);
    const fs::path reference = precision_reference(scratch_, study);
    const fs::path db = scratch_ / "driven.sqlite";
    const auto driven = this->study({"jobs", study.string(), "--shards", "3", "--out", shares_.string(), "--db",
                                     db.string(), "--run-with", "parallel"});
    ASSERT_EQ(driven.exit_code, 0) << driven.out << driven.err;
    EXPECT_EQ(driven.err, "");
    const std::size_t rounds = lines_starting(driven.out, "round ");
    // The replications go 3, 6, 9, 12, so a point takes at most four rounds. More than one is
    // needed here, or the step from one round to the next would not be tested.
    EXPECT_GT(rounds, 1u) << driven.out;
    // Each round has to announce its shares exactly once, so a round that was skipped or started
    // again would make the two counts differ.
    EXPECT_EQ(lines_starting(driven.out, "running 3 shares with GNU parallel"), rounds) << driven.out;
    EXPECT_NE(driven.out.find("no further round is needed"), std::string::npos) << driven.out;
    testing::expect_same_runs(db, reference);
    // Each share's output is kept under the share directory, round by round.
    EXPECT_TRUE(fs::is_directory(shares_ / "parallel-output" / ("round-" + std::to_string(rounds))));

    // Done already: nothing more to run.
    const auto again = this->study({"jobs", study.string(), "--shards", "3", "--out", shares_.string(), "--db",
                                    db.string(), "--run-with", "parallel"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    // The whole output is compared: a complete study must start neither a round nor any share.
    EXPECT_EQ(again.out, "nothing to run: the study is complete in " + db.string() + "\n");

    // A fixed count is one round.
    const auto fixed = this->study({"jobs", study_.string(), "--shards", "4", "--out", (scratch_ / "fixed").string(),
                                    "--db", merged_.string(), "--run-with", "parallel"});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    // Without a precision target all runs are known at the start, so a single round has to cover
    // the 36 of them.
    EXPECT_EQ(lines_starting(fixed.out, "round "), 1u) << fixed.out;
    testing::expect_same_runs(merged_, reference_);
}

TEST_F(sharded, slurm_until_done_drives_a_precision_study_round_by_round_to_the_database_of_one_machine) {
    one_node_slurm slurm(scratch_ / "slurm");
    if (slurm.cannot_start_here()) GTEST_SKIP() << "Slurm cannot start here: " << slurm.why();
    ASSERT_TRUE(slurm.running()) << slurm.why();
    const fs::path study = testing::write_file(scratch_ / "precision.toml", precision_study);
    const fs::path reference = precision_reference(scratch_, study);
    const fs::path db = scratch_ / "driven.sqlite";
    const auto driven = this->study({"slurm", study.string(), "--shards", "2", "--out", shares_.string(), "--db",
                                     db.string(), "--time", "10", "--until-done"});
    ASSERT_EQ(driven.exit_code, 0) << driven.out << driven.err;
    const std::size_t rounds = lines_starting(driven.out, "round ");
    EXPECT_GT(rounds, 1u) << driven.out;
    // Each round's job id, after "submitted job ID", alone on a line for scripts.
    std::vector<std::string> ids;
    std::istringstream in(driven.out);
    // Keeps the line before the current one, so that a line is taken as a job id only when it
    // directly follows the message that names it. Both must give the same id.
    for (std::string line, previous; std::getline(in, line); previous = line)
        if (previous.rfind("submitted job ", 0) == 0) {
            EXPECT_EQ(previous, "submitted job " + line);
            EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
            ids.push_back(line);
        }
    // Every round submits one job array, so there must be as many ids as rounds.
    EXPECT_EQ(ids.size(), rounds) << driven.out;
    testing::expect_same_runs(db, reference);
    // The first task's output of each job array has to be there; a later round must not remove
    // what an earlier one wrote.
    for (const std::string& id : ids)
        EXPECT_TRUE(fs::exists(shares_ / ("slurm-" + id + "_0.out"))) << "task output under the share directory";
    // The script's merge hint names the database the rounds went to.
    EXPECT_NE(testing::read_file(shares_ / "resmac-study.sbatch").find(" merge " + study.string() + " --db " + db.string()),
              std::string::npos);
}

}  // namespace
}  // namespace resmac::study
