// The version line names the git commit the build read; outside a checkout
// it says "unknown".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "../support/child_process.hpp"

namespace {

namespace fs = std::filesystem;

std::string output_of(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        pclose(pipe);
    }
    return text;
}

// Runs the build's commit script on `source` and returns the header it wrote.
std::string commit_header(const fs::path& source, const fs::path& header) {
    const auto run = resmac::testing::run_child(
        {RESMAC_CMAKE, "-DSOURCE_DIR=" + source.string(), "-DOUTPUT=" + header.string(), "-P", RESMAC_COMMIT_SCRIPT});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return resmac::testing::file_contents(header);
}

class BuildCommit : public ::testing::Test {
protected:
    fs::path scratch = fs::temp_directory_path() / ("resmac-commit-test-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(scratch / "not-a-checkout"); }
    void TearDown() override { fs::remove_all(scratch); }
};

TEST_F(BuildCommit, NamesTheCheckoutsCommitOrUnknown) {
    const std::string head = output_of("git -C '" RESMAC_SOURCE_DIR "' rev-parse --short=7 HEAD");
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

struct version_case {
    const char* program;
    const char* name;
};

TEST(VersionFlag, PrintsTheVersionAndTheCommit) {
    const std::string version = std::regex_replace(RESMAC_PROJECT_VERSION, std::regex("\\."), "\\.");
    for (const version_case c :
         {version_case{RESMAC_CALC_PATH, "resmac-calc"}, version_case{RESMAC_STUDY_PATH, "resmac-study"}}) {
        const auto run = resmac::testing::run_child({c.program, "--version"});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        std::string pattern = c.name;
        pattern += " " + version + " \\(commit ([0-9a-f]{7,}|unknown)\\)\n";
        EXPECT_TRUE(std::regex_match(run.out, std::regex(pattern))) << run.out;
    }
}

}  // namespace
