/*
 * Checks, mostly within the test process, the texts that carry a study between machines: record
 * lines, study identities, share assignments, quoted shell words, Slurm scripts and round files.
 * Most tests plan a small study from text with plan_of, write one of these forms, and then read it
 * back or search it for exact lines. The rest damage a text or a job description in one place and
 * expect a refusal. Only the shell word test starts a child, because a real shell has to judge the
 * quoting.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "study/cluster/record_line.hpp"
#include "study/cluster/round_file.hpp"
#include "study/cluster/share_file.hpp"
#include "study/cluster/share_assignment.hpp"
#include "study/cluster/shell_words.hpp"
#include "study/cluster/study_identity.hpp"
#include "study/cluster/slurm_script.hpp"
#include "model/memory/footprint.hpp"
#include "study/running/runner.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::expect_same_bits;

study_plan plan_of(const std::string& text) { return plan_study(parse_study(text, "test.toml")); }

// A real run with re-attempt groups and figures that are not numbers, plus
// values no run produces but a record must carry: infinities, a message.
run_record awkward_record() {
    // This text has to give a run with 99 re-attempt groups and at least one NaN among its
    // figures; the record_line test counts on both, so a change to the sweep values can break it.
    const study_plan plan = plan_of(std::string(testing::quick_base) + "[sweep]\narrival_rate = [1]\nR = [150]\n");
    run_record record = execute_run(plan.runs.at(0));
    record.results.figures[0] = std::numeric_limits<double>::infinity();
    record.results.figures[1] = -std::numeric_limits<double>::infinity();
    // The sum is the double 0.30000000000000004, not 0.3. It needs all 17 significant digits to
    // survive, so a writer that rounds to fewer is caught.
    record.results.figures[2] = 0.1 + 0.2;
    record.message = "first line \"quoted\"\nsecond line\twith a tab";
    return record;
}

TEST(record_line, reads_back_every_value_bit_for_bit) {
    const run_record record = awkward_record();
    const std::string line = record_line(record, "0123456789abcdef");
    // Share files are read line by line, so a newline in the message must be escaped in the record
    // and not written as it is.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find("nan"), std::string::npos) << "NaN is written as null";
    EXPECT_NE(line.find("\"frame_blocking_prob\":0.30000000000000004"), std::string::npos) << line;

    const line_reading reading = read_record_line(line);
    ASSERT_TRUE(reading.found) << reading.problem;
    EXPECT_EQ(reading.found->study, "0123456789abcdef");
    const run_record& back = reading.found->record;
    EXPECT_EQ(back.identity(), record.identity());
    EXPECT_EQ(back.message, record.message);
    // The diagnostics are not in the record as such: they come back as the message split at its
    // newline, with the quotes and the tab kept.
    EXPECT_EQ(back.results.diagnostics, (std::vector<std::string>{"first line \"quoted\"", "second line\twith a tab"}));
    EXPECT_EQ(back.program_version, record.program_version);
    EXPECT_EQ(back.wall_seconds, record.wall_seconds);
    EXPECT_EQ(back.results.events_executed, record.results.events_executed);
    const auto& figures = record.results.figures;
    // Makes sure that the comparison below really meets a NaN; without one it would say nothing
    // about null being read back.
    EXPECT_TRUE(std::any_of(figures.begin(), figures.end(), [](double v) { return std::isnan(v); }));
    // Bits are compared because NaN is unequal to itself, so a plain EXPECT_EQ on the vectors
    // would fail even for a perfect copy.
    expect_same_bits({figures.begin(), figures.end()}, {back.results.figures.begin(), back.results.figures.end()},
                     "figures");
    expect_same_bits(record.results.uncollided_distribution, back.results.uncollided_distribution, "Q");
    ASSERT_EQ(back.results.reattempts.size(), 99u);
    for (std::size_t j = 0; j < 99; ++j) {
        expect_same_bits(record.results.reattempts[j].offset_share, back.results.reattempts[j].offset_share, "K");
        expect_same_bits({record.results.reattempts[j].mean_offset}, {back.results.reattempts[j].mean_offset}, "mean K");
    }
    expect_same_bits(record.results.success_by_attempt, back.results.success_by_attempt, "success");
    expect_same_bits(record.results.attempt_share, back.results.attempt_share, "attempts");
}

TEST(record_line, recognises_torn_and_damaged_lines) {
    const std::string line = record_line(awkward_record(), "0123456789abcdef");
    std::string flipped = line;
    // The quoted key is 13 characters and the colon one more, so adding 14 lands on the digit 0.
    // Turned into 1, the line is still well-formed JSON with a plausible value, and only the
    // checksum can tell that it changed.
    const auto digit = flipped.find("\"replication\":0") + 14;
    flipped[digit] = '1';
    std::string forged = line;
    // The line ends in 16 checksum characters and two closing ones. Starting 18 from the end
    // replaces just the checksum and leaves the record readable. Likewise the cut of 5 characters
    // above takes the two closing ones and three of the checksum.
    forged.replace(forged.size() - 18, 16, "0000000000000000");
    const std::map<std::string, std::string> damaged{
        {"cut in the middle", line.substr(0, line.size() / 2)},
        {"cut in the checksum", line.substr(0, line.size() - 5)},
        {"one character changed", flipped},
        {"a checksum that does not match", forged},
        {"empty", ""},
        {"not JSON", "hello"},
    };
    for (const auto& [what, text] : damaged) {
        const line_reading reading = read_record_line(text);
        EXPECT_FALSE(reading.found) << what;
        EXPECT_TRUE(reading.problem.starts_with("damaged record: ")) << what << ": " << reading.problem;
    }
}

// The range from 2 to 5 in steps of 3 gives 2 and 5, the same runs as the list, so neither it nor
// the added comment line may alter the identity. Swapping the values, adding a replication or
// changing the seed must each alter it.
TEST(study_identity, follows_the_ordered_run_keys_and_nothing_else) {
    const std::string sweep = "[sweep]\nN-user = [2, 5]\n[replications]\ncount = 3\n";
    const std::string identity = study_identity(plan_of(std::string(testing::quick_base) + sweep));
    EXPECT_EQ(identity.size(), 16u);
    EXPECT_EQ(study_identity(plan_of("# the same runs, written otherwise\n" + std::string(testing::quick_base) +
                                     "[sweep]\nN-user = { from = 2, to = 5, step = 3 }\n[replications]\ncount = 3\n")),
              identity);
    for (const char* other : {"[sweep]\nN-user = [5, 2]\n[replications]\ncount = 3\n",
                              "[sweep]\nN-user = [2, 5]\n[replications]\ncount = 4\n",
                              "[sweep]\nN-user = [2, 5]\n[replications]\ncount = 3\nseed = -2\n"})
        EXPECT_NE(study_identity(plan_of(std::string(testing::quick_base) + other)), identity) << other;
}

TEST(share_assignment, gives_each_run_one_share_the_same_way_every_time_and_balances_cost) {
    // Runs whose costs differ by a factor of 40.
    const study_plan plan = plan_of(std::string(testing::quick_base) +
                                    "[sweep]\nN-user = [1, 5, 40]\nsimulation-time = [1, 2, 3, 7]\n"
                                    "[replications]\ncount = 5\n");
    // The sweep gives 3 x 4 x 5 = 60 runs. One share takes them all, 3 and 8 have to balance them,
    // and with 100 at least 40 shares stay empty.
    for (const std::size_t count : {1u, 3u, 8u, 100u}) {
        const std::vector<std::size_t> shares = assign_shares(plan, count);
        // Each machine works out the assignment for itself from the plan, so two calls must agree;
        // otherwise runs would be done twice or not at all.
        EXPECT_EQ(shares, assign_shares(plan, count)) << count;
        std::vector<double> load(count, 0.0);
        double largest = 0;
        std::size_t listed = 0;
        for (std::size_t i = 0; i < plan.runs.size(); ++i) {
            // This has to stop the test, since the share number is used as an index into load just
            // below.
            ASSERT_LT(shares[i], count);
            const double cost = expected_cost(plan.runs[i].parameters);
            load[shares[i]] += cost;
            largest = std::max(largest, cost);
        }
        // Adds up what runs_of_share hands out over all shares, which ties it to assign_shares: a
        // run listed twice or left out would move the total away from 60.
        for (std::size_t s = 0; s < count; ++s) listed += runs_of_share(plan, {s, count}).size();
        EXPECT_EQ(listed, plan.runs.size()) << "every run in exactly one share";
        const auto [low, high] = std::minmax_element(load.begin(), load.end());
        if (count <= plan.runs.size()) {
            // Giving each run to the share with the least load so far keeps the loads within one
            // run's cost of each other, so the dearest run bounds the spread. With more shares
            // than runs the spread is not checked.
            EXPECT_LE(*high - *low, largest) << count << " shares";
        }
    }
}

TEST(shell_words, a_shell_reads_every_word_back_unchanged) {
    testing::scratch_directory scratch;
    const std::vector<std::string>& words = testing::hostile_names;
    // printf uses its format again for each further argument, so each word comes out in brackets
    // on its own. A word that the shell split, joined or expanded would show up as different
    // brackets.
    std::string script = "printf '[%s]\\n'";
    std::string expected;
    for (const std::string& word : words) {
        script += " " + shell_word(word);
        expected += "[" + word + "]\n";
    }
    EXPECT_EQ(shell_word("plain/path-1.toml"), "plain/path-1.toml") << "plain words stay readable";
    // The cd comes first so that a command hidden in a word, if it ran, would leave its file in
    // the scratch directory, where the last two checks look for it.
    const auto result = testing::run_child({"/bin/sh", "-c", "cd " + shell_word(scratch.path().string()) + " && " + script});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_FALSE(std::filesystem::exists(scratch / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "PWNED"));
}

TEST(slurm_script, refuses_values_that_could_change_the_script) {
    // The last three empty values are the partition, the time limit and the database; a job may
    // leave them all out.
    slurm_job job{"/usr/bin/resmac-study", "/home/u/study.toml", "/scratch/u/shares", 8, 4, 100, {}, {}, {}};
    // The unchanged job has to pass, so that each refusal below can come only from the one field
    // its case changes.
    EXPECT_NO_THROW(check_slurm_job(job));
    struct refused_case {
        const char* what;
        void (*change)(slurm_job&);
    };
    const refused_case cases[] = {
        {"partition with a command", [](slurm_job& j) { j.partition = "x;rm -rf ~"; }},
        {"partition with a new line", [](slurm_job& j) { j.partition = "x\n#SBATCH --uid=0"; }},
        {"partition with a blank", [](slurm_job& j) { j.partition = "a b"; }},
        {"time in words", [](slurm_job& j) { j.time_limit = "1 hour"; }},
        {"time with a new line", [](slurm_job& j) { j.time_limit = "10\necho"; }},
        {"time with four fields", [](slurm_job& j) { j.time_limit = "1:2:3:4"; }},
        {"time with an empty field", [](slurm_job& j) { j.time_limit = "1-:30"; }},
        {"partition list with an empty name", [](slurm_job& j) { j.partition = "a,,b"; }},
        {"directory with a blank", [](slurm_job& j) { j.directory = "/scratch/my shares"; }},
        {"directory with a pattern", [](slurm_job& j) { j.directory = "/scratch/%u"; }},
        {"study with a new line", [](slurm_job& j) { j.study = "/home/u/a\nrm -rf ~\n.toml"; }},
        {"too many shares", [](slurm_job& j) { j.shares = 1001; }},
    };
    for (const refused_case& c : cases) {
        // A fresh copy for each case keeps one bad value from hiding whether the next is refused.
        slurm_job changed = job;
        c.change(changed);
        EXPECT_THROW(check_slurm_job(changed), study_error) << c.what;
    }
    for (const char* partition : {"gpu", "long_2", "a,b.c"}) {
        job.partition = partition;
        EXPECT_NO_THROW(check_slurm_job(job)) << partition;
    }
    // The job still has the partition "a,b.c" from the loop above, so these times are checked
    // together with a list of two partitions.
    for (const char* time : {"30", "30:00", "2:30:00", "1-0", "1-12:00", "2-00:00:00", "UNLIMITED"}) {
        job.time_limit = time;
        EXPECT_NO_THROW(check_slurm_job(job)) << time;
    }
}

TEST(slurm_script, asks_for_the_largest_footprint_per_cpu_and_runs_the_task_share) {
    const study_plan plan =
        plan_of(std::string(testing::quick_base) + "[sweep]\nN-user = [10, 20000]\nW_0 = [8, 100000]\n");
    // The last run of the plan has the largest value of both swept arguments, 20000 and 100000,
    // and so the largest footprint.
    const double largest = estimated_footprint_bytes(plan.runs.back().parameters);
    const std::uint64_t mib = task_memory_mib(plan, 4);
    // A task with 4 CPUs works on four runs at a time in one process: four times the largest
    // footprint plus the process baseline once, rounded up to whole MiB so that the request is
    // never below the estimate.
    EXPECT_EQ(mib, static_cast<std::uint64_t>(std::ceil((4 * largest + process_baseline_bytes) / (1024.0 * 1024.0))));
    EXPECT_GT(mib, 64u + 4u);

    // The study path has a blank and must be quoted wherever it appears in the script; the other
    // paths are plain and stay as they are.
    slurm_job job{"/opt/resmac/resmac-study", "/home/u/my study.toml", "/scratch/u/shares", 8, 4, mib, "gpu",
                  "1:00:00", {}};
    // The merge hint, a line a user copies: quoted, and with the database when one was named.
    EXPECT_NE(slurm_script(job).find(
                  "\n# When every task has finished: resmac-study merge '/home/u/my study.toml' /scratch/u/shares\n"),
              std::string::npos)
        << slurm_script(job);
    job.database = "/scratch/u/my.sqlite";
    const std::string script = slurm_script(job);
    EXPECT_NE(script.find("\n# When every task has finished: resmac-study merge '/home/u/my study.toml' --db "
                          "/scratch/u/my.sqlite /scratch/u/shares\n"),
              std::string::npos)
        << script;
    // The script was made before series was set, so the option must be absent here. The same text
    // serves the exact line checks below, whose exec line ends at -j.
    EXPECT_EQ(script.find("--series"), std::string::npos);
    job.series = true;
    EXPECT_NE(slurm_script(job).find(" -j \"${SLURM_CPUS_PER_TASK:-1}\" --series\n"), std::string::npos)
        << slurm_script(job);
    // Eight shares become array indices 0 to 7, and the exec line passes the index on as the share
    // number, also counted from 0. Slurm puts the job id for %A and the task index for %a. Each
    // line is searched with its newline, so extra words at its end make the check fail.
    for (const std::string& line : std::vector<std::string>{"#SBATCH --array=0-7", "#SBATCH --cpus-per-task=4", "#SBATCH --mem=" + std::to_string(mib) + "M",
          "#SBATCH --output=/scratch/u/shares/slurm-%A_%a.out", "#SBATCH --partition=gpu", "#SBATCH --time=1:00:00",
          "exec /opt/resmac/resmac-study run '/home/u/my study.toml' --shard \"$SLURM_ARRAY_TASK_ID/8\" --out "
          "/scratch/u/shares -j \"${SLURM_CPUS_PER_TASK:-1}\""})
        EXPECT_NE(script.find(line + "\n"), std::string::npos) << line << "\n" << script;
}

// What reading the directory's round file refuses, or "(read)".
std::string round_refusal(const std::filesystem::path& directory, const study_plan& plan, const std::string& identity) {
    try {
        read_round_file(directory, plan, identity);
    } catch (const share_file_error& error) {
        return error.what();
    }
    return "(read)";
}

TEST(round_file, holds_the_runs_of_a_round_and_refuses_any_other_file) {
    const study_plan plan = plan_of(std::string(testing::quick_base) +
                                    "[sweep]\nN-user = [2, 3]\n[replications]\nprecision = 0.1\n"
                                    "figures = [\"z\"]\nmin = 2\nmax = 4\n");
    const std::string identity = study_identity(plan);
    testing::scratch_directory scratch;
    // Point 1 comes before point 0 on purpose: the round must come back in the order it was
    // written, not in the order of the plan.
    write_round_file(scratch.path(), {run_of(plan, 1, 2), run_of(plan, 0, 3)}, identity);
    const study_plan round = read_round_file(scratch.path(), plan, identity);
    ASSERT_EQ(round.runs.size(), 2u);
    EXPECT_EQ(round.runs[0].identity(), run_of(plan, 1, 2).identity());
    // Replication r takes the study's seed minus r; here the seed is -1, so replication 3 has -4.
    EXPECT_EQ(round.runs[1].parameters.seed, -1 - 3);

    const std::string path = round_file_path(scratch.path()).string();
    // Puts the given text in place of the round file and returns what the reader says about it, so
    // each check below starts from a whole new file.
    const auto refusal = [&](const std::string& text) {
        testing::write_file(round_file_path(scratch.path()), text);
        return round_refusal(scratch.path(), plan, identity);
    };
    const std::string heading = "resmac-study round of study " + identity + "\n";
    EXPECT_EQ(refusal("resmac-study round of study 0000000000000000\n0 1\n"),
              path + ":1: the round of another study (0000000000000000, this one is " + identity + ")");
    EXPECT_EQ(refusal("0 1\n"), path + ":1: not a round file of resmac-study");
    EXPECT_EQ(refusal(heading + "0 1\n0 4\n"), path + ":3: not a run of this study") << "beyond max";
    // The sweep has the two points 0 and 1, so there is no point 2.
    EXPECT_EQ(refusal(heading + "2 0\n"), path + ":2: not a run of this study") << "no such point";
    // The first two numbers name a real run; the extra word alone must make the line refused.
    EXPECT_EQ(refusal(heading + "0 1 x\n"), path + ":2: not a run of this study");
    std::filesystem::remove(round_file_path(scratch.path()));
    EXPECT_EQ(round_refusal(scratch.path(), plan, identity),
              path + ": no round to run; a study with a precision target gets each round from 'resmac-study jobs' or "
                     "'resmac-study slurm'");
}

}  // namespace
}  // namespace resmac::study
