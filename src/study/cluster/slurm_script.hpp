#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "study/plan/study_plan.hpp"

namespace resmac::study {

// Slurm's default MaxArraySize is 1001, so an array may have 1000 tasks.
inline constexpr std::size_t max_slurm_tasks = 1000;

// Memory the study process needs besides its runs: the program, its threads'
// stacks and the records in flight.
inline constexpr std::uint64_t process_baseline_bytes = 64ull * 1024 * 1024;

struct slurm_job {
    std::filesystem::path program;    // resmac-study, absolute
    std::filesystem::path study;      // absolute
    std::filesystem::path directory;  // absolute: share files and task output
    std::size_t shares = 1;
    unsigned cpus_per_task = 1;
    std::uint64_t memory_mib = 0;
    std::optional<std::string> partition;
    std::optional<std::string> time_limit;
    std::optional<std::filesystem::path> database;  // absolute; none: STUDY.sqlite
    bool series = false;                            // each task records its runs' time series
};

// --mem for a task: the largest footprint estimate of the study's runs times
// the runs a task has in flight, plus the process's own baseline, in MiB.
std::uint64_t task_memory_mib(const study_plan& plan, unsigned cpus_per_task);

// Throws study_error when a value could change the script beyond its option:
// a partition that is not a name (or a comma-separated list of names), a time
// that is not one of Slurm's formats, a directory path with characters that
// #SBATCH lines or Slurm's file name patterns read specially.
void check_slurm_job(const slurm_job& job);

// The sbatch script: one array task per share, each running its share with
// as many threads as Slurm gives it CPUs.
std::string slurm_script(const slurm_job& job);

}  // namespace resmac::study
