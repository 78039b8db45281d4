#include "study/cluster/slurm_script.hpp"

#include <algorithm>
#include <cmath>
#include <regex>

#include "model/footprint.hpp"
#include "study/cluster/shell_words.hpp"

namespace resmac::study {
namespace {

constexpr double mebibyte = 1024.0 * 1024.0;

bool matches(const std::string& text, const char* pattern) { return std::regex_match(text, std::regex(pattern)); }

}  // namespace

std::uint64_t task_memory_mib(const study_plan& plan, unsigned cpus_per_task) {
    double largest = 0;
    for (const planned_run& run : plan.runs) largest = std::max(largest, estimated_footprint_bytes(run.parameters));
    const double bytes = largest * cpus_per_task + static_cast<double>(process_baseline_bytes);
    return static_cast<std::uint64_t>(std::ceil(bytes / mebibyte));
}

void check_slurm_job(const slurm_job& job) {
    if (job.shares == 0 || job.shares > max_slurm_tasks)
        throw study_error("--shards " + std::to_string(job.shares) + ": a Slurm job array takes 1 to " +
                          std::to_string(max_slurm_tasks) + " shares");
    if (job.partition && !matches(*job.partition, "[A-Za-z0-9_.-]+(,[A-Za-z0-9_.-]+)*"))
        throw study_error("--partition " + *job.partition +
                          ": a partition name has only letters, digits, '_', '.' and '-' (a list: names and commas)");
    if (job.time_limit && !matches(*job.time_limit, "[0-9]+(:[0-9]+){0,2}|[0-9]+-[0-9]+(:[0-9]+){0,2}|UNLIMITED|INFINITE"))
        throw study_error("--time " + *job.time_limit +
                          ": write it as Slurm does: MINUTES, MINUTES:SECONDS, HOURS:MINUTES:SECONDS, DAYS-HOURS, "
                          "DAYS-HOURS:MINUTES, DAYS-HOURS:MINUTES:SECONDS or UNLIMITED");
    const std::string directory = job.directory.string();
    if (!matches(directory, "[A-Za-z0-9_@+=:,./-]+"))
        throw study_error("--out " + directory +
                          ": Slurm's #SBATCH lines take a path of letters, digits and _@+=:,./- only "
                          "(no blanks, quotes or %); choose another directory");
    for (const std::filesystem::path* path : {&job.study, &job.program}) {
        const std::string text = path->string();
        if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            throw study_error("a path with control characters cannot go into a Slurm script; rename it");
    }
}

std::string slurm_script(const slurm_job& job) {
    const std::string shares = std::to_string(job.shares);
    std::string script = "#!/bin/sh\n";
    script += "# resmac-study: " + job.study.string() + " in " + shares + " shares, one array task each.\n";
    script += "# When every task has finished: resmac-study merge " + job.study.string() + " " +
              job.directory.string() + "\n";
    script += "#SBATCH --job-name=resmac-study\n";
    script += "#SBATCH --array=0-" + std::to_string(job.shares - 1) + "\n";
    script += "#SBATCH --ntasks=1\n";
    script += "#SBATCH --cpus-per-task=" + std::to_string(job.cpus_per_task) + "\n";
    script += "#SBATCH --mem=" + std::to_string(job.memory_mib) + "M\n";
    script += "#SBATCH --output=" + job.directory.string() + "/slurm-%A_%a.out\n";
    if (job.partition) script += "#SBATCH --partition=" + *job.partition + "\n";
    if (job.time_limit) script += "#SBATCH --time=" + *job.time_limit + "\n";
    script += "exec " + shell_command({job.program.string(), "run", job.study.string()}) +
              " --shard \"$SLURM_ARRAY_TASK_ID/" + shares + "\" --out " + shell_word(job.directory.string()) +
              " -j \"${SLURM_CPUS_PER_TASK:-1}\"\n";
    return script;
}

}  // namespace resmac::study
