// Every command's output must arrive whole or its exit status must say it did
// not: a full disk or a file size limit may not pass for success.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "../../support/output_cases.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using resmac::testing::child_limits;
using resmac::testing::output_target;

const std::string write_failure = "resmac-study: writing standard output failed; what it shows is incomplete\n";

// Arguments: STUDY and OUT stand for the paths of the fixture.
using write_case = resmac::testing::output_case;

// One small study with its runs stored, shared by every case.
class StudyOutput : public ::testing::TestWithParam<write_case> {
protected:
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<testing::scratch_directory>();
        study_ = testing::write_file(*scratch_ / "writes.toml",
                                     std::string(testing::quick_base) +
                                         "[sweep]\narrival_rate = [100, 200]\n[replications]\ncount = 16\n")
                     .string();
        const auto run = testing::run_child({RESMAC_STUDY_EXE, "run", study_});
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    static void TearDownTestSuite() { scratch_.reset(); }

    static std::vector<std::string> command(const write_case& c) {
        std::vector<std::string> argv{RESMAC_STUDY_EXE};
        for (const std::string& a : c.arguments)
            argv.push_back(a == "STUDY" ? study_ : a == "OUT" ? (*scratch_ / "plot.png").string() : a);
        return argv;
    }

    static inline std::unique_ptr<testing::scratch_directory> scratch_;
    static inline std::string study_;
};

TEST_P(StudyOutput, ExitStatusSaysWhetherTheOutputArrived) {
    const write_case& c = GetParam();
    resmac::testing::expect_outcome(c, resmac::testing::run_child(command(c), c.target, c.limits));
}

const output_target full = output_target::full_device;

// The database commands need room for SQLite's shared-memory file, which a
// small file size limit would refuse, so that limit is tried on `figures`.
INSTANTIATE_TEST_SUITE_P(
    Commands, StudyOutput,
    ::testing::Values(
        write_case{"StatusToAFile", {"status", "STUDY"}, output_target::file, {}, 0, 0, ""},
        write_case{"StatusToAFullDisk", {"status", "STUDY"}, full, {}, 1, 0, write_failure},
        write_case{"SummaryToAFullDisk", {"summary", "STUDY"}, full, {}, 1, 0, write_failure},
        write_case{"FiguresToAFullDisk", {"figures"}, full, {}, 1, 0, write_failure},
        write_case{"FiguresCutByAFileSizeLimit", {"figures"}, output_target::file, {64, std::nullopt}, 1, 0,
                   write_failure},
        write_case{"FiguresCutByUlimitInAShell", {"figures"}, output_target::file, {512, std::nullopt, true}, 1, 0,
                   write_failure},
        // Above the 32 KiB of SQLite's shared-memory file; the export of 32 runs is about 55 KiB.
        write_case{"JsonExportCutByUlimitInAShell", {"export", "STUDY", "--format", "json"}, output_target::file,
                   {40 * 1024, std::nullopt, true}, 1, 0, write_failure},
        write_case{"CsvExportToAFullDisk", {"export", "STUDY", "--format", "csv"}, full, {}, 1, 0, write_failure},
        write_case{"JsonSummaryToAFullDisk", {"export", "STUDY", "--format", "json", "--summary"}, full, {}, 1, 0,
                   write_failure},
        write_case{"PlotToAFullDisk",
                   {"plot", "STUDY", "--x", "arrival_rate", "--y", "total_delay", "-o", "OUT"},
                   full,
                   {},
                   1,
                   0,
                   write_failure},
        write_case{"HelpToAFullDisk", {"--help"}, full, {}, 1, 0, write_failure},
        write_case{"ExportToAClosedPipe", {"export", "STUDY", "--format", "csv"}, output_target::closed_pipe, {}, -1,
                   SIGPIPE, ""}),
    [](const auto& info) { return info.param.name; });

// A share file that reaches the file size limit is a failed write, named, with
// the records written before it kept for the next run of the share.
TEST(ShareFileWrites, CutByUlimitInAShell) {
    testing::scratch_directory scratch;
    const std::string study = testing::write_file(scratch / "cut.toml",
                                                  std::string(testing::quick_base) +
                                                      "[sweep]\narrival_rate = [100, 200]\n[replications]\ncount = 3\n")
                                  .string();
    const std::filesystem::path shares = scratch / "shares";
    const auto result = resmac::testing::run_child({RESMAC_STUDY_EXE, "run", study, "--shard", "0/1", "--out", shares.string()},
                                                   output_target::file, {512, std::nullopt, true});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 1);
    const std::string expected_end = "cannot write " + (shares / "share-0-of-1.jsonl").string() + ": File too large\n";
    EXPECT_TRUE(result.err.ends_with(expected_end)) << result.err;
}

}  // namespace
}  // namespace resmac::study
