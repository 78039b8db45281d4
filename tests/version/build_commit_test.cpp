// The version line names the git commit the build read; outside a checkout
// it says "unknown".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../support/child_process.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the build's commit script on `source` and returns the header it wrote.
std::string commit_header(const fs::path& source, const fs::path& header) {
    const auto run = resmac::testing::run_child(
        {RESMAC_CMAKE, "-DSOURCE_DIR=" + source.string(), "-DOUTPUT=" + header.string(), "-P", RESMAC_COMMIT_SCRIPT});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return resmac::testing::read_file(header);
}

class BuildCommit : public ::testing::Test {
protected:
    fs::path scratch = fs::temp_directory_path() / ("resmac-commit-test-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(scratch / "not-a-checkout"); }
    void TearDown() override { fs::remove_all(scratch); }
};

TEST_F(BuildCommit, NamesTheCheckoutsCommitOrUnknown) {
    const std::string head =
        resmac::testing::run_child({"git", "-C", RESMAC_SOURCE_DIR, "rev-parse", "--short=7", "HEAD"}).out;
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(commit_header(RESMAC_SOURCE_DIR, scratch / "checkout.hpp"),
              "#define RESMAC_BUILD_COMMIT \"" + head.substr(0, head.size() - 1) + "\"\n");
    EXPECT_EQ(commit_header(scratch / "not-a-checkout", scratch / "outside.hpp"),
              "#define RESMAC_BUILD_COMMIT \"unknown\"\n");
}

// Every build runs the script; an unchanged commit must not touch the header,
// or everything that includes it would be rebuilt each time.
TEST_F(BuildCommit, LeavesAnUnchangedHeaderAlone) {
    const fs::path header = scratch / "same.hpp";
    commit_header(scratch / "not-a-checkout", header);
    const auto written = fs::last_write_time(header);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    commit_header(scratch / "not-a-checkout", header);
    EXPECT_EQ(fs::last_write_time(header), written);
}

// A commit as the build names it: seven or more hexadecimal digits, or "unknown".
bool is_commit(const std::string& text) {
    return text == "unknown" ||
           (text.size() >= 7 && text.find_first_not_of("0123456789abcdef") == std::string::npos);
}

struct version_case {
    const char* program;
    const char* name;
};

TEST(VersionFlag, PrintsTheVersionAndTheCommit) {
    for (const version_case c :
         {version_case{RESMAC_CALC_PATH, "resmac-calc"}, version_case{RESMAC_STUDY_PATH, "resmac-study"}}) {
        const auto run = resmac::testing::run_child({c.program, "--version"});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        std::string prefix = c.name;
        prefix += " " RESMAC_PROJECT_VERSION " (commit ";
        ASSERT_EQ(run.out.rfind(prefix, 0), 0u) << run.out;
        ASSERT_GE(run.out.size(), prefix.size() + 2);
        ASSERT_EQ(run.out.substr(run.out.size() - 2), ")\n") << run.out;
        EXPECT_TRUE(is_commit(run.out.substr(prefix.size(), run.out.size() - prefix.size() - 2))) << run.out;
    }
}

}  // namespace
