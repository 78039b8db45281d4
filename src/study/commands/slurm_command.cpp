/*
 * Turns a study into a Slurm job-array script and, on request, submits it or carries the study
 * through round after round. `write_slurm_job` prepares the round, lets `job_of` describe the job,
 * writes the script and submits it if asked. With `until_done` it leaves all of this to
 * `run_until_done`, where `drive_rounds` is given a callback that writes, submits and waits. Both
 * ways print the script's path before the job is submitted, so the path is known even if sbatch
 * refuses.
 */
#include "study/commands/slurm_command.hpp"

#include <chrono>
#include <fstream>
#include <thread>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "study/child_process.hpp"
#include "study/cluster/round_file.hpp"
#include "study/cluster/share_file.hpp"
#include "study/cluster/slurm_script.hpp"
#include "study/commands/round_driver.hpp"
#include "study/programs.hpp"

namespace resmac::study {
namespace {

constexpr const char* script_name = "resmac-study.sbatch";

// The execute bits are added to the permissions the new file has, not put in their place, so its
// read and write bits stay as they were.
void write_script(const std::filesystem::path& path, const std::string& script) {
    write_file_of_its_own(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
}

// "1234" from sbatch --parsable, which prints "JOBID" or "JOBID;CLUSTER".
std::string job_id_of(const std::string& printed) {
    // "1234;cluster" and "1234" with a newline both give "1234". With neither separator
    // `find_first_of` returns npos, and `substr` then keeps the whole text.
    const std::string id = printed.substr(0, printed.find_first_of(";\n"));
    // Digits only, because the id is passed on to squeue and printed for scripts to read; an empty
    // answer is turned down as well.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        throw study_error("sbatch answered '" + printed + "', which holds no job id");
    return id;
}

std::string submit(const std::filesystem::path& script) {
    // Looked up first, so that a missing program gets a message of its own, apart from a
    // submission that sbatch itself turned down.
    const auto sbatch = find_on_path("sbatch");
    if (!sbatch)
        throw study_error("sbatch is not installed (Slurm's client; on Debian: apt-get install slurm-client); "
                          "nothing was submitted");
    const child_output result = run_collecting({sbatch->string(), "--parsable", script.string()});
    if (result.status != 0) throw study_error("sbatch refused " + script.string() + " (see its message above)");
    return job_id_of(result.out);
}

// Waits until the job has left Slurm's queue: every task of the array has
// ended, one way or another. The merge that follows tells whether they did
// their work.
void wait_for_job(const std::string& id) {
    const auto squeue = find_on_path("squeue");
    if (!squeue)
        throw study_error("squeue is not installed (Slurm's client; on Debian: apt-get install slurm-client); "
                          "cannot wait for job " + id);
    // There is no time limit here: the wait lasts as long as squeue still lists the job, whether
    // its tasks are queued or running.
    for (;;) {
        const child_output queued = run_collecting({squeue->string(), "--noheader", "--jobs", id, "--format", "%i"});
        // Once the job is gone, squeue lists nothing, or refuses an id it no longer knows.
        if (queued.status != 0 || queued.out.find_first_not_of(" \n") == std::string::npos) return;
        // The pause keeps the loop from starting one squeue after another; at 250 ms there are at
        // most about four queries a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

slurm_job job_of(const slurm_command& command, const study_plan& plan) {
    slurm_job job;
    job.program = this_executable();
    // Absolute paths, because a relative one would be resolved against whatever directory a task
    // is started in. `lexically_normal` works on the text alone: "/a/b/../c" becomes "/a/c"
    // without a look at the disk.
    job.study = std::filesystem::absolute(command.study).lexically_normal();
    job.directory = std::filesystem::absolute(command.directory).lexically_normal();
    // A path given as "out/" keeps its trailing slash through normalisation and so has an empty
    // file name; its parent is the same directory without the slash: "/work/out/" becomes
    // "/work/out".
    if (job.directory.has_filename() == false) job.directory = job.directory.parent_path();
    if (command.database) job.database = std::filesystem::absolute(*command.database).lexically_normal();
    job.shares = command.shares;
    job.cpus_per_task = command.cpus_per_task;
    job.series = command.series;
    // Memory is derived from the plan and the CPUs of a task, which is why a job cannot be
    // described before the study is planned.
    job.memory_mib = task_memory_mib(plan, command.cpus_per_task);
    job.partition = command.partition;
    job.time_limit = command.time_limit;
    // Checked once all the fields are set and before a script is made from them; a field added to
    // the job belongs above this call.
    check_slurm_job(job);
    return job;
}

// The script's name is fixed, so each round in the same directory uses the same path. The
// directory is created first because the script is written into it.
std::filesystem::path write_job_script(const slurm_job& job) {
    std::error_code error;
    std::filesystem::create_directories(job.directory, error);
    if (error) throw study_error("--out " + job.directory.string() + ": cannot create it: " + error.message());
    const std::filesystem::path script = job.directory / script_name;
    write_script(script, slurm_script(job));
    return script;
}

// "submitted job 1234", then the id alone on its own line for scripts.
std::string submit_and_say(const std::filesystem::path& script, std::ostream& out) {
    // Nothing is printed unless the submission gave an id. The `std::endl` flushes, so a script
    // reading the output has the id before a wait that may be long.
    const std::string id = submit(script);
    out << "submitted job " << id << "\n" << id << std::endl;
    return id;
}

// Round after round: each submitted as a job array, waited for, merged.
int run_until_done(const slurm_command& command, std::ostream& out, std::ostream& err) {
    const study_location location{command.study, command.database};
    // The callback returns only when the job has left the queue, so whatever `drive_rounds` does
    // after it finds the tasks ended. Its result becomes the exit status of the command.
    return drive_rounds(
        location, command.directory,
        [&](int) {
            // The study file is read again for each round, so the job follows the file as it
            // stands at that moment.
            const study_plan plan = plan_study(read_study_file(command.study));
            const slurm_job job = job_of(command, plan);
            const std::filesystem::path script = write_job_script(job);
            out << script.string() << std::endl;
            wait_for_job(submit_and_say(script, out));
        },
        out, err);
}

}  // namespace

int write_slurm_job(const slurm_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        // This way submits whatever `submit` says, so that flag is not looked at; the rounds are
        // left to `drive_rounds`, and `prepare_round` is not called here.
        if (command.until_done) return run_until_done(command, out, err);
        const study_plan plan = plan_study(read_study_file(command.study));
        // False ends the command with status 0, and no script is written or submitted.
        if (!prepare_round(plan, {command.study, command.database}, command.directory, err)) return 0;
        const slurm_job job = job_of(command, plan);
        const std::filesystem::path script = write_job_script(job);
        out << script.string() << std::endl;
        if (command.submit) submit_and_say(script, out);
        return 0;
    });
}

void add_slurm_subcommand(CLI::App& program, chosen_command& chosen) {
    // The options refer to the fields of this struct, and parsing takes place after this function
    // has returned. The shared pointer captured by the callback keeps the struct alive until then,
    // and the chosen body keeps it alive until it has run.
    const auto arguments = std::make_shared<slurm_command>();
    CLI::App* command = program.add_subcommand("slurm", "write a Slurm job-array script with one task per share");
    command->add_option("study", arguments->study, "the study file (TOML)")->required();
    // Required and range-checked at parsing, so 0 or 1001 shares are refused before the command
    // body starts.
    command->add_option("--shards", arguments->shares, "number of shares, one array task each (at most 1000)")
        ->required()
        ->check(CLI::Range(1, 1000));
    command->add_option("--out", arguments->directory, "directory of the script, the share files and task output")
        ->required();
    command->add_option("--db", arguments->database,
                        "with a precision target: the database that decides the round (default: STUDY.sqlite)");
    command->add_option("--partition", arguments->partition, "Slurm partition");
    command->add_option("--time", arguments->time_limit, "time limit of each task, as Slurm writes it");
    command->add_option("--cpus-per-task", arguments->cpus_per_task, "CPUs, and so threads, of each task (default 1)")
        ->check(CLI::Range(1, 4096));
    command->add_flag("--series", arguments->series, "each task records its runs' time series (run --series)");
    command->add_flag("--submit", arguments->submit, "submit the script with sbatch and print the job id");
    command->add_flag("--until-done", arguments->until_done,
                      "submit, wait for the job, merge, and so on round after round until the study is done");
    // Parsing only records which body to run; the work starts when the caller invokes `chosen`.
    // `chosen` itself is captured by reference and must outlive the parsing.
    command->callback(
        [arguments, &chosen] { chosen = [arguments] { return write_slurm_job(*arguments, std::cout, std::cerr); }; });
}

}  // namespace resmac::study
