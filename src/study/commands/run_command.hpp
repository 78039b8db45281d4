#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "study/cluster/share_assignment.hpp"
#include "study/commands/command_support.hpp"

namespace resmac::study {

// `run STUDY`: every run the database does not hold yet.
struct run_command {
    study_location location;
    unsigned jobs = 0;  // 0: every core this process may use
    bool retry_failed = false;
    bool show_progress = false;
    std::optional<double> memory_budget;  // bytes; default: 80 % of the usable memory
    bool series = false;                  // each run simulated records its time series
};

// `run STUDY --shard I/N --out DIR`: one share of the runs, into its share file.
struct share_run_command {
    std::filesystem::path study;
    share_slice share;
    std::filesystem::path directory;
    unsigned jobs = 1;
    bool show_progress = false;
    std::optional<double> memory_budget;  // bytes; default: 80 % of the usable memory
    bool series = false;                  // each run simulated records its time series
};

// Each command body writes its result to `out` and any error as one line to
// `err`, and returns the exit status: 0 on success, 1 on any error.
int run_study(const run_command& command, std::ostream& out, std::ostream& err);
int run_share(const share_run_command& command, std::ostream& out, std::ostream& err);

void add_run_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
