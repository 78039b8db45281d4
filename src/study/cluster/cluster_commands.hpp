#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "study/cluster/share_assignment.hpp"
#include "study/commands.hpp"

namespace resmac::study {

// `run STUDY --shard I/N --out DIR`: one share of the runs, into its share file.
struct share_run_command {
    std::filesystem::path study;
    share_spec share;
    std::filesystem::path directory;
    unsigned jobs = 1;
    bool show_progress = false;
    std::optional<double> memory_budget;  // bytes; default: 80 % of the usable memory
};

// `jobs`: one command line per share, for GNU parallel.
struct jobs_command {
    std::filesystem::path study;
    std::optional<std::filesystem::path> database;  // with a precision target: where the round is decided
    std::size_t shares = 1;
    std::filesystem::path directory;
    unsigned threads_per_share = 1;
};

// `slurm`: a job-array script with one task per share.
struct slurm_command {
    std::filesystem::path study;
    std::optional<std::filesystem::path> database;  // with a precision target: where the round is decided
    std::size_t shares = 1;
    std::filesystem::path directory;
    std::optional<std::string> partition;
    std::optional<std::string> time_limit;
    unsigned cpus_per_task = 1;
    bool submit = false;
};

// `merge`: the share files of some directories into the study's database.
struct merge_command {
    study_location location;
    std::vector<std::filesystem::path> directories;
};

// Like the other commands: results to `out`, errors as lines to `err`, and the
// exit status returned.
int run_share(const share_run_command& command, std::ostream& out, std::ostream& err);
int print_jobs(const jobs_command& command, std::ostream& out, std::ostream& err);
int write_slurm_job(const slurm_command& command, std::ostream& out, std::ostream& err);
int merge_shares(const merge_command& command, std::ostream& out, std::ostream& err);

}  // namespace resmac::study
