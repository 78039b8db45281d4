// A run that runs out of memory is stored as failed with its line; the study
// goes on with the others.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../../support/child_process.hpp"
#include "study/store/result_store.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// Two runs of one study go through the real executable, the child process alone being under the
// limit, so that running out of memory hits the study and not the test program.
TEST(StudyMemory, ARunThatRunsOutOfMemoryIsStoredAsFailed) {
    // The check comes before anything is created or started, so a skipped test leaves no child
    // process and no scratch directory.
    if (RESMAC_SANITIZED) GTEST_SKIP() << "the sanitizers cannot start under an address-space limit";
    testing::scratch_directory scratch;
    // At 100 000 users a million packets a second each fill the memory; five
    // users at the same rate stay small.
    const auto study = testing::write_file(scratch / "memory.toml", R"(
[base]
W_0 = 8
r = 3
R = 5
m-request-slot = 4
k-data-slot = 6
buffer_size = 2000000000
arrival_rate = 1e6
transient-time = 1
simulation-time = 1.5
[sweep]
N-user = [5, 100000]
)");
    // The limit is 1 000 000 * 1024 bytes, about 1 GB. With -j 1 one run is simulated at a time,
    // so the small run never shares that space with the large one. The huge buffer_size keeps a
    // full buffer from dropping packets before the memory runs out.
    const auto result = resmac::testing::run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "1"},
                                                   resmac::testing::output_target::file,
                                                   {std::nullopt, 1000000ull * 1024});
    // The study goes on, but says that a run of it failed.
    EXPECT_EQ(result.exit_code, 1);
    // The failed run was started and broke off, so it counts in the first figure and not in the
    // second.
    EXPECT_EQ(result.err, "1 run of this invocation failed and 0 could not be started\n");

    // No --db is given, so the results lie beside the study file under its name: memory.toml gives
    // memory.sqlite.
    const std::vector<run_record> stored = testing::all_runs(scratch / "memory.sqlite");
    ASSERT_EQ(stored.size(), 2u);
    for (const run_record& record : stored) {
        // The records are told apart by their number of users, so the test does not depend on the
        // order in which they are stored or read.
        if (record.parameters.num_users == 5) {
            EXPECT_EQ(record.status, run_status::done);
            EXPECT_EQ(record.message, "");
        } else {
            EXPECT_EQ(record.status, run_status::failed);
            EXPECT_EQ(record.message, "Out of memory: the run needs more memory than it may use");
        }
    }
}

// Runs of about 1 GB each (550 000 users' tables), few events.
const char* const gigabyte_runs = R"(
[base]
W_0 = 8
r = 3
R = 150
N-user = 550000
m-request-slot = 4
k-data-slot = 6
buffer_size = 10
arrival_rate = 0.01
transient-time = 0.1
simulation-time = 0.2
[replications]
count = 3
)";

// Here the budget, not the number of threads, decides how many runs go on together. By the
// estimate of 999 MiB a run, two need 2.10 GB and fit into 2.3G, while three need 3.14 GB and do
// not, though -j 3 would allow them.
TEST(StudyMemory, RunsOfAGigabyteKeepWithinTheBudgetUnderAnAddressSpaceLimit) {
    if (RESMAC_SANITIZED) GTEST_SKIP() << "the sanitizers cannot start under an address-space limit";
    testing::scratch_directory scratch;
    const auto study = testing::write_file(scratch / "gigabyte.toml", gigabyte_runs);
    // Three at once would need more than the 3.2 GB the process may map; two fit.
    const auto result = resmac::testing::run_child(
        {RESMAC_STUDY_EXE, "run", study.string(), "-j", "3", "--memory", "2.3G"}, resmac::testing::output_target::file,
        {std::nullopt, 3200ull * 1000 * 1000});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    // A run that merely waits for memory is no failure and is not reported. If the third run had
    // started too early, it would show here or as a failed record below.
    EXPECT_EQ(result.err, "");
    const std::vector<run_record> stored = result_store::open_existing(scratch / "gigabyte.sqlite").load_runs();
    ASSERT_EQ(stored.size(), 3u);
    for (const run_record& record : stored) EXPECT_EQ(record.status, run_status::done) << record.message;
}

// A run that is over the budget even by itself can't be helped by waiting, so it is turned away by
// its estimate: 999 MiB against 512M. No address-space limit is set, hence no skip under the
// sanitizers.
TEST(StudyMemory, ARunLargerThanTheBudgetIsNotStartedAndStaysPending) {
    testing::scratch_directory scratch;
    const auto study = testing::write_file(scratch / "gigabyte.toml", gigabyte_runs);
    const auto result = resmac::testing::run_child({RESMAC_STUDY_EXE, "run", study.string(), "--memory", "512M"});
    EXPECT_EQ(result.exit_code, 1);
    // The run is named by its parameters in the order of [base]. All three replications have the
    // same parameters, and only the message for the first is searched for, so other lines may
    // stand around it.
    EXPECT_NE(result.err.find("not started: the run 8 3 150 550000 4 6 10 0.01 -1 0.1 0.2 (replication 0) needs an "
                              "estimated 999 MiB, more than the memory budget (--memory); it stays pending\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("0 runs of this invocation failed and 3 could not be started\n"), std::string::npos)
        << result.err;
    // A second process reads the state back from the database, which shows that the refused runs
    // were recorded neither as failed nor as done.
    const auto status = resmac::testing::run_child({RESMAC_STUDY_EXE, "status", study.string()});
    EXPECT_NE(status.out.find("done: 0\nfailed: 0\npending: 3\n"), std::string::npos) << status.out;
}

// Many runs over the budget: one line that counts them and names the first few.
TEST(StudyMemory, ManyRunsOverTheBudgetGetOneLine) {
    // The range includes both ends: 10, 20, ... 100 make ten runs. The estimate of 1 MiB is far
    // above the 1K budget, so none of them can start.
    testing::scratch_directory scratch;
    const auto study = testing::write_file(scratch / "many.toml", std::string(testing::quick_base) +
                                                                      "[sweep]\nN-user = { from = 10, to = 100, step = 10 }\n");
    const auto result = resmac::testing::run_child({RESMAC_STUDY_EXE, "run", study.string(), "--memory", "1K"});
    EXPECT_EQ(result.exit_code, 1);
    std::vector<std::string> lines;
    // Splitting the output into lines lets the test demand exactly two, one for all refused runs
    // and one for the totals. A line for each run would make eleven.
    std::istringstream in(result.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0],
              "not started: 10 runs need an estimated 1 MiB each, more than the memory budget (--memory); they stay "
              "pending; the first 3: the run 8 3 5 10 4 6 10 100 -1 0.1 0.5 (replication 0), the run 8 3 5 20 4 6 10 "
              "100 -1 0.1 0.5 (replication 0), the run 8 3 5 30 4 6 10 100 -1 0.1 0.5 (replication 0)");
    EXPECT_EQ(lines[1], "0 runs of this invocation failed and 10 could not be started");
}

}  // namespace
}  // namespace resmac::study
