// The simulator's report must arrive whole or the exit status must say it
// did not: a full disk or a file size limit may not pass for success.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "../support/output_cases.hpp"

namespace resmac {
namespace {

using testing::child_limits;
using testing::output_target;

const std::string write_failure = "resmac: writing standard output failed; what it shows is incomplete\n";

using write_case = testing::output_case;

class SimulatorOutput : public ::testing::TestWithParam<write_case> {};

TEST_P(SimulatorOutput, ExitStatusSaysWhetherTheOutputArrived) {
    const write_case& c = GetParam();
    std::vector<std::string> argv{RESMAC_EXECUTABLE};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto result = testing::run_child(argv, c.target, c.limits);
    testing::expect_outcome(c, result);
    if (c.limits.file_size) {
        EXPECT_EQ(result.out.size(), *c.limits.file_size);
    }
}

const std::vector<std::string> report_run{"8", "3", "5", "20", "4", "6", "10", "200", "-1", "1", "10"};

INSTANTIATE_TEST_SUITE_P(
    Targets, SimulatorOutput,
    ::testing::Values(
        write_case{"ToAFile", report_run, output_target::file, {}, 0, 0, ""},
        write_case{"ToAFullDisk", report_run, output_target::full_device, {}, 1, 0, write_failure},
        write_case{"CutByAFileSizeLimit", report_run, output_target::file, {1024, std::nullopt}, 1, 0, write_failure},
        write_case{"CutByUlimitInAShell", report_run, output_target::file, {1024, std::nullopt, true}, 1, 0,
                   write_failure},
        // The notice could not be written either; the refusal keeps its status.
        write_case{"RefusalAfterTheNotice",
                   {"8", "3", "150", "0", "4", "6", "10", "200", "-1", "1", "10"},
                   output_target::full_device,
                   {},
                   255,
                   0,
                   "Invalid input for total number of users:0\n" + write_failure},
        write_case{"ToAClosedPipe", report_run, output_target::closed_pipe, {}, -1, SIGPIPE, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resmac
