#include "study/commands/jobs_command.hpp"

#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "console/control_characters.hpp"
#include "study/child_process.hpp"
#include "study/cluster/round_file.hpp"
#include "study/cluster/shell_words.hpp"
#include "study/commands/round_driver.hpp"
#include "study/programs.hpp"

namespace resmac::study {
namespace {

// The shares of the round on this machine by GNU parallel, one job per share
// as many at once as it has cores, each job's output kept under the share
// directory. The command's words are quoted by parallel (-q), never read by
// a shell as they are.
void run_shares_with_parallel(const jobs_command& command, const std::filesystem::path& parallel, int round,
                              std::ostream& out) {
    const std::string directory = std::filesystem::absolute(command.directory).string();
    const std::string output = directory + "/parallel-output/round-" + std::to_string(round);
    std::vector<std::string> argv{parallel.string(), "--will-cite", "-q", "--results", output + "/",
                                  this_executable().string(), "run", std::filesystem::absolute(command.study).string(),
                                  "--shard", "{}/" + std::to_string(command.shares), "--out", directory, "-j",
                                  std::to_string(command.threads_per_share)};
    if (command.series) argv.push_back("--series");
    argv.push_back(":::");
    for (std::size_t i = 0; i < command.shares; ++i) argv.push_back(std::to_string(i));
    out << "running " << command.shares << (command.shares == 1 ? " share" : " shares")
        << " with GNU parallel; their output goes to " << output << std::endl;
    // A failed share shows in the merge, which finds its runs missing.
    run_waiting(argv);
}

int run_with_parallel(const jobs_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        const auto parallel = find_on_path("parallel");
        if (!parallel)
            throw study_error("GNU parallel is not installed (on Debian: apt-get install parallel); nothing was run");
        plan_study(read_study_file(command.study));
        return drive_rounds({command.study, command.database}, command.directory,
                            [&](int round) { run_shares_with_parallel(command, *parallel, round, out); }, out, err);
    });
}

}  // namespace
namespace {

// GNU parallel reads one command per line, so a newline in a path would end a
// job line early and make the rest of the path a command of its own; no
// quoting keeps a newline inside one line for every shell. Such a path, and
// one with any other control character, is refused.
void check_fits_on_a_line(const std::string& path, const std::string& what) {
    if (has_control_character(path))
        throw study_error(what + " " + escaped_control_characters(path) +
                          ": a path with control characters cannot go into a job line (GNU parallel reads one "
                          "command per line); rename it");
}

}  // namespace

int print_jobs(const jobs_command& command, std::ostream& out, std::ostream& err) {
    if (command.run_with) return run_with_parallel(command, out, err);
    return guarded(err, [&] {
        // Reading the plan refuses a study that could not run, before any job starts.
        const study_plan plan = plan_study(read_study_file(command.study));
        const std::string program = this_executable().string();
        const std::string study = std::filesystem::absolute(command.study).string();
        const std::string directory = std::filesystem::absolute(command.directory).string();
        check_fits_on_a_line(program, "the program");
        check_fits_on_a_line(study, "the study file");
        check_fits_on_a_line(directory, "--out");
        if (!prepare_round(plan, {command.study, command.database}, command.directory, err)) return 0;
        const std::string threads = std::to_string(command.threads_per_share);
        for (std::size_t i = 0; i < command.shares; ++i) {
            std::vector<std::string> words{program, "run",     study,     "--shard",
                                           std::to_string(i) + "/" + std::to_string(command.shares),
                                           "--out",  directory, "-j",      threads};
            if (command.series) words.push_back("--series");
            out << shell_command(words) << "\n";
        }
        out.flush();
        if (!out) throw study_error("cannot write the job lines to standard output");
        return 0;
    });
}

void add_jobs_subcommand(CLI::App& program, chosen_command& chosen) {
    const auto arguments = std::make_shared<jobs_command>();
    CLI::App* command = program.add_subcommand("jobs", "print one command line per share, for GNU parallel");
    command->add_option("study", arguments->study, "the study file (TOML)")->required();
    command->add_option("--shards", arguments->shares, "number of shares")->required()->check(CLI::Range(1, 1000000));
    command->add_option("--out", arguments->directory, "directory of the share files")->required();
    command->add_option("--db", arguments->database,
                        "with a precision target: the database that decides the round (default: STUDY.sqlite)");
    command->add_option("--threads-per-share", arguments->threads_per_share, "-j of each share (default 1)")
        ->check(CLI::Range(1, 4096));
    command->add_flag("--series", arguments->series, "each share records its runs' time series (run --series)");
    command->add_option("--run-with", arguments->run_with,
                        "run the shares here (parallel: GNU parallel) and merge them, round after round "
                        "until the study is done")
        ->check(CLI::IsMember({"parallel"}));
    command->callback([arguments, &chosen] { chosen = [arguments] { return print_jobs(*arguments, std::cout, std::cerr); }; });
}

}  // namespace resmac::study
