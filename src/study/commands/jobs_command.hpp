#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `jobs`: one command line per share, for GNU parallel.
struct jobs_command {
    std::filesystem::path study;
    std::optional<std::filesystem::path> database;  // with a precision target: where the round is decided
    std::size_t shares = 1;
    std::filesystem::path directory;
    unsigned threads_per_share = 1;
    bool series = false;                 // each share records its runs' time series
    std::optional<std::string> run_with;  // "parallel": run the shares, merge, round after round
};

int print_jobs(const jobs_command& command, std::ostream& out, std::ostream& err);

void add_jobs_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
