#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `slurm`: a job-array script with one task per share.
struct slurm_command {
    std::filesystem::path study;
    std::optional<std::filesystem::path> database;  // with a precision target: where the round is decided
    std::size_t shares = 1;
    std::filesystem::path directory;
    std::optional<std::string> partition;
    std::optional<std::string> time_limit;
    unsigned cpus_per_task = 1;
    bool series = false;  // each task records its runs' time series
    bool submit = false;
    bool until_done = false;  // submitted, waited for and merged round after round until the study is done
};

int write_slurm_job(const slurm_command& command, std::ostream& out, std::ostream& err);

void add_slurm_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
