/*
 * Runs the resmac-study program once for each argument list in a table and holds everything it
 * answers against a stored transcript. Each run becomes one block of text with the command,
 * standard output, standard error and exit status. The blocks are joined in table order and
 * compared as a single string, so adding, removing or moving an entry in the table calls for the
 * same change in the transcript. On a mismatch the new text is written to a file for comparison.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace resmac::study {
namespace {

// Command lines that resmac-study answers before it reads any study file:
// its help, and its refusals of options. What it prints and its exit status
// are held against a transcript, so that moving where the options are
// defined changes no byte of them.
const std::vector<std::vector<std::string>> answered_lines = {
    {"--help"},
    {"run", "--help"},
    {"status", "--help"},
    {"jobs", "--help"},
    {"slurm", "--help"},
    {"merge", "--help"},
    {"summary", "--help"},
    {"warmup", "--help"},
    {"export", "--help"},
    {"plot", "--help"},
    {"compare", "--help"},
    {"figures", "--help"},
    {},
    {"walk", "s.toml"},
    {"stauts", "s.toml"},
    {"sumary", "s.toml", "--figure", "total_delay"},
    {"run"},
    {"run", "s.toml", "--memory", "4Q"},
    {"run", "s.toml", "--shard", "0/2", "--out", "shares", "--memory", "4Q"},
    {"run", "s.toml", "--shard", "2/2", "--out", "shares", "--memory", "4Q"},
    {"run", "s.toml", "--shard", "0/2"},
    {"run", "s.toml", "--out", "shares"},
    {"run", "s.toml", "--shard", "0/2", "--out", "shares", "--db", "d.sqlite"},
    {"run", "s.toml", "--shard", "0/2", "--out", "shares", "--retry-failed"},
    {"run", "s.toml", "-j", "0"},
    {"status", "s.toml", "extra"},
    {"jobs", "s.toml", "--out", "shares"},
    {"jobs", "s.toml", "--shards", "0", "--out", "shares"},
    {"jobs", "s.toml", "--shards", "2", "--out", "shares", "--threads-per-share", "4097"},
    {"slurm", "s.toml", "--shards", "1001", "--out", "shares"},
    {"slurm", "s.toml", "--shards", "2", "--out", "shares", "--cpus-per-task", "0"},
    {"merge", "s.toml"},
    {"export", "s.toml"},
    {"plot", "s.toml", "--x", "N", "--y", "total_delay"},
    {"plot", "s.toml", "--x", "arrival_rate", "--y", "total_delay", "-o", "p.png", "--where", "N-user"},
    {"plot", "s.toml", "--x", "arrival_rate", "--y", "total_delay", "-o", "p.png", "--where", "N-user=ten"},
    {"plot", "s.toml", "--x", "arrival_rate", "--y", "total_delay", "-o", "p.png", "--size", "960"},
    {"compare", "s.toml"},
    {"compare", "s.toml", "t.toml", "--model"},
    {"compare", "s.toml", "--db", "d.sqlite", "--model"},
    {"compare", "s.toml", "t.toml", "--alpha", "1"},
    {"compare", "s.toml", "--model", "--tolerance", "2%"},
    {"warmup"},
    {"figures", "extra"},
};

// Replaces every occurrence of from, going left to right. The search resumes after the inserted
// text, so a replacement that itself contains from is not replaced again and the loop ends. from
// must not be empty, because an empty string is found at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Runs the program on the arguments and returns its block of the transcript. Output and errors are
// captured apart, so the block does not show how the two were interleaved.
std::string transcript_of(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{RESMAC_STUDY_EXE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const testing::child_result result = testing::run_child(argv);
    std::string line = "$ resmac-study";
    // An empty argument is shown as '' because it would otherwise vanish from the line. Other
    // arguments are not quoted, so one holding a blank would read as two.
    for (const std::string& argument : arguments) line += " " + (argument.empty() ? "''" : argument);
    // The usage line names the program as it was started.
    return line + "\n" + replaced(result.out, RESMAC_STUDY_EXE, "resmac-study") + "-- standard error\n" +
           replaced(result.err, RESMAC_STUDY_EXE, "resmac-study") + "-- exit " + std::to_string(result.exit_code) +
           "\n\n";
}

TEST(study_command_line, help_and_refused_options_read_as_the_transcript_holds) {
    std::string transcript;
    for (const std::vector<std::string>& arguments : answered_lines) transcript += transcript_of(arguments);
    const std::string expected = testing::read_file(RESMAC_COMMAND_LINE_TRANSCRIPT);
    // A plain comparison rather than EXPECT_EQ keeps both long texts out of the failure message,
    // which names the two files instead.
    if (transcript != expected) {
        // Beside the test's build files, never in the source tree.
        std::ofstream(RESMAC_COMMAND_LINE_ACTUAL, std::ios::binary) << transcript;
        ADD_FAILURE() << "resmac-study answers otherwise than " << RESMAC_COMMAND_LINE_TRANSCRIPT
                      << "; what it answered is in " << RESMAC_COMMAND_LINE_ACTUAL << " (diff the two)";
    }
}

}  // namespace
}  // namespace resmac::study
