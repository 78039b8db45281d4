/*
 * Starts the built study and simulator programs as child processes and judges them by exit status,
 * printed text and the store they leave. A test writes a study file into its own scratch directory
 * and runs the study program on it; the store then appears beside that file under the same stem.
 * What was stored is checked against a second source: the simulator's own report for the same
 * arguments, or the plan worked out afresh from the study file. The test process reads stores but
 * leaves the writing to the children.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "text/report.hpp"
#include "study/plan/number_text.hpp"
#include "study/store/result_store.hpp"
#include "study/plan/study_plan.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::run_process;

// A newline at the end adds no empty last line: "a\nb\n" gives two lines, and empty text gives
// none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The command line that runs the simulator on a run's eleven arguments.
std::vector<std::string> simulator_command(const run_parameters& p) {
    std::vector<std::string> argv{RESMAC_EXE};
    const parameter_values values = values_of(p);
    // The arguments are positional, so they go in the order of values_of. Text that read back as a
    // slightly different number would start a different simulation, and the comparison with the
    // store would fail.
    for (std::size_t i = 0; i < parameter_count; ++i) argv.push_back(exact_text(values[i]));
    return argv;
}

TEST(study_processes, stores_exactly_the_figures_the_simulator_prints) {
    testing::scratch_directory scratch;
    // R = 1 has no re-attempt groups and R = 150 has 99; an arrival rate of 1
    // leaves users without samples, whose figures are not numbers.
    const auto study = testing::write_file(
        scratch / "exact.toml", std::string(testing::quick_base) +
                                    "[sweep]\nR = [1, 5, 150]\narrival_rate = [1, 123.456]\n[replications]\ncount = 2\n");
    const auto run = run_process({RESMAC_STUDY_EXE, "run", study.string()}, scratch.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;

    const std::vector<run_record> stored = result_store::open_existing(scratch / "exact.sqlite").load_runs();
    // Three values of R times two arrival rates times two replications.
    ASSERT_EQ(stored.size(), 12u);
    std::size_t nan_lines = 0;
    for (const run_record& record : stored) {
        const auto simulator = run_process(simulator_command(record.parameters), scratch.path());
        ASSERT_EQ(simulator.exit_code, 0) << simulator.err;
        // A NaN can print with or without a minus sign, which says nothing about the figure, so
        // the signs are dropped before the texts are compared.
        std::vector<std::string> printed = lines_of(testing::without_nan_signs(simulator.out));
        // Whatever the simulator prints ahead of its report is cut off, because print_report
        // writes the report alone. The marker has to match a whole line, its trailing space
        // included.
        const auto report_start = std::find(printed.begin(), printed.end(), "mean contention prob= ");
        ASSERT_NE(report_start, printed.end()) << simulator.out;
        printed.erase(printed.begin(), report_start);

        std::ostringstream from_store;
        print_report(from_store, record.results);
        const std::vector<std::string> expected = lines_of(from_store.str());
        // Equal lengths are asserted first because the loop reads expected[i] for each printed
        // line.
        ASSERT_EQ(printed.size(), expected.size()) << "R = " << record.parameters.max_attempt;
        for (std::size_t i = 0; i < printed.size(); ++i) {
            if (printed[i].find("nan") != std::string::npos) ++nan_lines;
            EXPECT_EQ(expected[i], printed[i]) << "line " << i << " of the report for R = "
                                               << record.parameters.max_attempt
                                               << ", arrival_rate = " << record.parameters.arrival_rate;
        }
    }
    EXPECT_GT(nan_lines, 0u) << "the study was meant to include figures that are not numbers";
}

// Opens the store afresh on each call, so a polling caller sees what the other process has
// committed since the last look.
std::size_t stored_count(const std::filesystem::path& db) {
    try {
        return result_store::open_existing(db).statuses().size();
    } catch (const store_error&) {
        return 0;  // not created yet, or its tables not yet committed
    }
}

TEST(study_processes, a_study_killed_midway_completes_on_the_next_run) {
    testing::scratch_directory scratch;
    // Forty runs of some 30 ms each: on one thread the study takes over a
    // second, and it is killed once the first few runs are stored.
    const auto study = testing::write_file(
        scratch / "killed.toml", std::string(testing::quick_base) +
                                     "[sweep]\nsimulation-time = { from = 30, to = 49, step = 1 }\n"
                                     "[replications]\ncount = 2\n");
    const auto db = scratch / "killed.sqlite";
    // The range 30 to 49 includes both ends, which makes 20 values, each with two replications.
    const std::size_t total = 20 * 2;

    const pid_t first = testing::start_process({RESMAC_STUDY_EXE, "run", study.string(), "-j", "1"},
                                               scratch / "first.out", scratch / "first.err");
    // If the child never stores three runs, the loop ends here and the check on survived fails
    // instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stored_count(db) < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The child has not been waited for yet, so its pid still belongs to it even if it has already
    // ended.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(testing::wait_for_exit(first), -1) << "killed, not finished";
    // Counted after the wait, when the dead child can add no more runs; an earlier count could be
    // too low.
    const std::size_t survived = stored_count(db);
    ASSERT_GE(survived, 3u);
    ASSERT_LT(survived, total) << "the study finished before it could be killed; make its runs longer";

    const auto second = run_process({RESMAC_STUDY_EXE, "run", study.string()}, scratch.path());
    ASSERT_EQ(second.exit_code, 0) << second.err;
    // With 3 survivors the line has to begin "37 of 40 runs to do". If the phrase is absent,
    // substr keeps the whole line and the comparison shows it.
    EXPECT_EQ(lines_of(second.out).at(0).substr(0, lines_of(second.out).at(0).find(" runs to do")),
              std::to_string(total - survived) + " of " + std::to_string(total))
        << "only the missing runs are run again";

    const std::vector<run_record> stored = result_store::open_existing(db).load_runs();
    // An identity that was never stored reads as 0 in the loop over the plan below. One of each
    // planned run, together with a total of 40, rules out both duplicates and strays.
    std::map<run_identity, int> times;
    for (const run_record& record : stored) {
        ++times[record.identity()];
        EXPECT_EQ(record.status, run_status::done);
        EXPECT_FALSE(record.results.uncollided_distribution.empty()) << "its distributions came with it";
    }
    const study_plan plan = plan_study(read_study_file(study));
    ASSERT_EQ(plan.runs.size(), total);
    for (const planned_run& run : plan.runs) EXPECT_EQ(times[run.identity()], 1);
    EXPECT_EQ(stored.size(), total);
}

TEST(study_processes, a_bad_study_file_gets_one_line_and_a_failing_status) {
    testing::scratch_directory scratch;
    const auto study = testing::write_file(scratch / "bad.toml", "[base]\nW_0 = 8\nr = 3.5\n");
    for (const char* command : {"run", "status", "summary"}) {
        const auto result = run_process({RESMAC_STUDY_EXE, command, study.string()}, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << command;
        EXPECT_EQ(result.err, study.string() + ":3:5: r must be an integer, not 3.5\n") << command;
        EXPECT_EQ(result.out, "") << command;
    }
    // The run command was among the three, and even it must fail before it creates a store.
    EXPECT_FALSE(std::filesystem::exists(scratch / "bad.sqlite"));

    const auto no_command = run_process({RESMAC_STUDY_EXE}, scratch.path());
    EXPECT_NE(no_command.exit_code, 0);
    // The study file is still the bad one, yet the expected message speaks of the format alone, so
    // the format has to be refused first.
    const auto bad_format =
        run_process({RESMAC_STUDY_EXE, "export", study.string(), "--format", "xml"}, scratch.path());
    EXPECT_EQ(bad_format.exit_code, 1);
    EXPECT_EQ(bad_format.err, "--format xml: the formats are csv and json\n");
}

}  // namespace
}  // namespace resmac::study
