/*
 * Runs the repository's scripts as child processes and checks their exit codes, standard output
 * and standard error. The run-example tests give each run a scratch build directory, so each one
 * configures and builds from nothing, and compare the report with that of the simulator built
 * alongside the tests. The install-deps tests only ask for package lists and install nothing.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/child_process.hpp"

namespace resmac {
namespace {

using testing::run_child;

const std::string source_dir = RESMAC_SOURCE_DIR;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The process id keeps test processes running at once apart, and rand() keeps two directories of
// one process apart. Removal is in the destructor so that the build tree also goes when an ASSERT
// leaves the test early.
struct scratch_dir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("resmac-scripts-test-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
    scratch_dir() { std::filesystem::create_directories(path); }
    ~scratch_dir() { std::filesystem::remove_all(path); }
};

// The script with its build directory and build jobs set, as a user may set them.
testing::child_result run_example(const std::filesystem::path& build_dir, const std::string& extra = "") {
    std::vector<std::string> argv{"/usr/bin/env", "RESMAC_EXAMPLE_BUILD_DIR=" + build_dir.string(),
                                  "CMAKE_BUILD_PARALLEL_LEVEL=3"};
    // env reads NAME=value words up to the first other word, which it runs; an empty word would be
    // taken for the command, so none is passed.
    if (!extra.empty()) argv.push_back(extra);
    argv.push_back(source_dir + "/scripts/run-example");
    return run_child(argv);
}

TEST(run_example, shows_the_report_alone_on_standard_output_and_builds_quietly) {
    scratch_dir scratch;
    const auto build_dir = scratch.path / "build";
    const auto ran = run_example(build_dir);
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    // The same report as the simulator of this build, under the path the script ran.
    const auto reference = run_child({RESMAC_EXE, "8", "3", "5", "20", "4", "6", "10", "200", "-1", "1", "10"});
    std::vector<std::string> expected = lines_of(reference.out), got = lines_of(ran.out);
    ASSERT_GT(expected.size(), 2u);
    // The second line of the report begins with the path the simulator was started by, which
    // differs between the two builds. Everything before the first blank is replaced, so RESMAC_EXE
    // must hold no blank.
    expected[1] = (build_dir / "apps/resmac").string() + expected[1].substr(expected[1].find(' '));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ran.err, "building resmac in " + build_dir.string() + " ...\n");
    EXPECT_TRUE(std::filesystem::exists(build_dir / "build.log"));
}

TEST(run_example, a_failed_build_names_its_log_and_shows_no_report) {
    scratch_dir scratch;
    const auto build_dir = scratch.path / "build";
    // CMake takes CXXFLAGS from the environment only when it first configures a build directory;
    // the fresh scratch directory makes sure the bad option counts.
    const auto ran = run_example(build_dir, "CXXFLAGS=--no-such-compiler-option");
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.out, "");
    const std::string log = (build_dir / "build.log").string();
    EXPECT_EQ(lines_of(ran.err).back(), "run-example: building resmac failed; the log is " + log);
    EXPECT_NE(testing::read_file(log).find("no-such-compiler-option"), std::string::npos);
}

TEST(install_deps, the_example_needs_no_cluster_python_or_test_packages) {
    const auto example = lines_of(run_child({source_dir + "/scripts/install-deps", "--list", "example"}).out);
    const auto everything = lines_of(run_child({source_dir + "/scripts/install-deps", "--list"}).out);
    for (const char* package : {"g++", "cmake", "libsqlite3-dev"})
        EXPECT_NE(std::find(example.begin(), example.end(), package), example.end()) << package;
    for (const char* package : {"slurmd", "slurmctld", "munge", "parallel", "python3-pandas", "python3-matplotlib",
                                "libgtest-dev", "gnuplot-nox"}) {
        EXPECT_EQ(std::find(example.begin(), example.end(), package), example.end()) << package;
        // The full list must hold the package the short one lacks; otherwise a misspelt name here
        // would pass unnoticed.
        EXPECT_NE(std::find(everything.begin(), everything.end(), package), everything.end()) << package;
    }
    const auto refused = run_child({source_dir + "/scripts/install-deps", "docs"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, "install-deps: unknown purpose 'docs' (example, or none for everything)\n");
}

}  // namespace
}  // namespace resmac
