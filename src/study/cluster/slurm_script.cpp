/*
 * A job description becomes a batch script in which each task of a Slurm array runs one share.
 * Call check_slurm_job() first: slurm_script() puts the partition, time limit and directory into
 * #SBATCH lines as they are, without quoting. Paths in the shell command go through shell_word()
 * instead. task_memory_mib() works out a memory request in the unit that the script writes.
 */
#include "study/cluster/slurm_script.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "model/memory/footprint.hpp"
#include "study/cluster/shell_words.hpp"

namespace resmac::study {
namespace {

constexpr double mebibyte = 1024.0 * 1024.0;

bool made_of(std::string_view text, std::string_view punctuation) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               punctuation.find(c) != std::string_view::npos;
    });
}

bool digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// There is always at least one part, and empty ones are kept: "a,,b" gives "a", "" and "b". The
// checks below refuse empty parts, so doubled or trailing separators do not pass.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at; (at = text.find(separator)) != std::string_view::npos; text.remove_prefix(at + 1))
        parts.push_back(text.substr(0, at));
    parts.push_back(text);
    return parts;
}

// A name, or names separated by commas.
bool partition_names(std::string_view text) {
    const std::vector<std::string_view> names = split(text, ',');
    return std::all_of(names.begin(), names.end(), [](std::string_view name) { return made_of(name, "_.-"); });
}

// [DAYS-]A[:B[:C]] with whole numbers, or no limit.
bool slurm_time(std::string_view text) {
    if (text == "UNLIMITED" || text == "INFINITE") return true;
    const std::size_t dash = text.find('-');
    // In "1-12:30" the part before the dash is the days, and "12" and "30" remain as fields. A
    // second dash ends up in a field and fails the digits test, and "1-" leaves one empty field,
    // which fails too.
    if (dash != std::string_view::npos) {
        if (!digits(text.substr(0, dash))) return false;
        text.remove_prefix(dash + 1);
    }
    const std::vector<std::string_view> fields = split(text, ':');
    return fields.size() <= 3 && std::all_of(fields.begin(), fields.end(), digits);
}

}  // namespace

std::uint64_t task_memory_mib(const study_plan& plan, unsigned cpus_per_task) {
    double largest = 0;
    for (const planned_run& run : plan.runs) largest = std::max(largest, estimated_footprint_bytes(run.parameters));
    // Each CPU of a task is counted as holding the plan's largest run at the same time, with the
    // process's own baseline added once. If the largest run takes 100 MiB, 4 CPUs need 400 MiB
    // plus the baseline. A plan without runs gives the baseline alone.
    const double bytes = largest * cpus_per_task + static_cast<double>(process_baseline_bytes);
    // Rounding up keeps the request from falling below the estimate.
    return static_cast<std::uint64_t>(std::ceil(bytes / mebibyte));
}

void check_slurm_job(const slurm_job& job) {
    // Zero must be refused, because the script writes the last array index as shares minus 1,
    // which would wrap around.
    if (job.shares == 0 || job.shares > max_slurm_tasks)
        throw study_error("--shards " + std::to_string(job.shares) + ": a Slurm job array takes 1 to " +
                          std::to_string(max_slurm_tasks) + " shares");
    if (job.partition && !partition_names(*job.partition))
        throw study_error("--partition " + *job.partition +
                          ": a partition name has only letters, digits, '_', '.' and '-' (a list: names and commas)");
    if (job.time_limit && !slurm_time(*job.time_limit))
        throw study_error("--time " + *job.time_limit +
                          ": write it as Slurm does: MINUTES, MINUTES:SECONDS, HOURS:MINUTES:SECONDS, DAYS-HOURS, "
                          "DAYS-HOURS:MINUTES, DAYS-HOURS:MINUTES:SECONDS or UNLIMITED");
    const std::string directory = job.directory.string();
    // '%' is refused because Slurm replaces such patterns in the output path, and a blank would
    // end the option's value.
    if (!made_of(directory, "_@+=:,./-"))
        throw study_error("--out " + directory +
                          ": Slurm's #SBATCH lines take a path of letters, digits and _@+=:,./- only "
                          "(no blanks, quotes or %); choose another directory");
    // The study path also stands in a comment of the script, where a newline would end the comment
    // and turn the rest into a command.
    for (const std::filesystem::path* path : {&job.study, &job.program}) {
        const std::string text = path->string();
        // The characters are taken as unsigned so that bytes of 0x80 and above, as in UTF-8 names,
        // are not negative and mistaken for control characters.
        if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            throw study_error("a path with control characters cannot go into a Slurm script; rename it");
    }
}

std::string slurm_script(const slurm_job& job) {
    const std::string shares = std::to_string(job.shares);
    std::string script = "#!/bin/sh\n";
    script += "# resmac-study: " + job.study.string() + " in " + shares + " shares, one array task each.\n";
    // The merge command is only shown in a comment for the user to run later; it names the
    // database only if the job does.
    std::vector<std::string> merge{"resmac-study", "merge", job.study.string()};
    if (job.database) merge.insert(merge.end(), {"--db", job.database->string()});
    merge.push_back(job.directory.string());
    script += "# When every task has finished: " + shell_command(merge) + "\n";
    // Slurm stops reading #SBATCH lines at the first command, so they all have to stand before
    // exec.
    script += "#SBATCH --job-name=resmac-study\n";
    // Array indices match the 0-based share indices: 8 shares give 0-7.
    script += "#SBATCH --array=0-" + std::to_string(job.shares - 1) + "\n";
    script += "#SBATCH --ntasks=1\n";
    script += "#SBATCH --cpus-per-task=" + std::to_string(job.cpus_per_task) + "\n";
    script += "#SBATCH --mem=" + std::to_string(job.memory_mib) + "M\n";
    // Slurm fills in %A with the array's job number and %a with the task's index, so each task
    // writes its own log.
    script += "#SBATCH --output=" + job.directory.string() + "/slurm-%A_%a.out\n";
    if (job.partition) script += "#SBATCH --partition=" + *job.partition + "\n";
    if (job.time_limit) script += "#SBATCH --time=" + *job.time_limit + "\n";
    // exec puts the program in the shell's place, so it receives signals sent to that process
    // directly. The two Slurm variables stay outside shell_word(), in double quotes, because the
    // shell must expand them in each task: task 2 of 8 runs share "2/8". Without
    // SLURM_CPUS_PER_TASK, -j falls back to 1.
    script += "exec " + shell_command({job.program.string(), "run", job.study.string()}) +
              " --shard \"$SLURM_ARRAY_TASK_ID/" + shares + "\" --out " + shell_word(job.directory.string()) +
              " -j \"${SLURM_CPUS_PER_TASK:-1}\"" + (job.series ? " --series" : "") + "\n";
    return script;
}

}  // namespace resmac::study
