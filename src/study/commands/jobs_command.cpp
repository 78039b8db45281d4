#include "study/commands/jobs_command.hpp"

#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "console/control_characters.hpp"
#include "study/cluster/round_file.hpp"
#include "study/cluster/shell_words.hpp"
#include "study/programs.hpp"

namespace resmac::study {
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
        for (std::size_t i = 0; i < command.shares; ++i)
            out << shell_command({program, "run", study, "--shard",
                                  std::to_string(i) + "/" + std::to_string(command.shares), "--out", directory, "-j",
                                  threads})
                << "\n";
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
    command->callback([arguments, &chosen] { chosen = [arguments] { return print_jobs(*arguments, std::cout, std::cerr); }; });
}

}  // namespace resmac::study
