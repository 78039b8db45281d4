#include "study/commands/slurm_command.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "study/cluster/round_file.hpp"
#include "study/cluster/share_file.hpp"
#include "study/cluster/slurm_script.hpp"
#include "study/programs.hpp"

extern char** environ;

namespace resmac::study {
namespace {

constexpr const char* script_name = "resmac-study.sbatch";

struct child_output {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
};

// Runs `argv` without a shell; its standard output is collected, its standard
// error is ours.
child_output run_collecting(const std::vector<std::string>& argv) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw study_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        throw study_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
    child_output result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return result;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

void write_script(const std::filesystem::path& path, const std::string& script) {
    write_file_of_its_own(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
}

// "1234" from sbatch --parsable, which prints "JOBID" or "JOBID;CLUSTER".
std::string job_id_of(const std::string& printed) {
    const std::string id = printed.substr(0, printed.find_first_of(";\n"));
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        throw study_error("sbatch answered '" + printed + "', which holds no job id");
    return id;
}

std::string submit(const std::filesystem::path& script) {
    const auto sbatch = find_on_path("sbatch");
    if (!sbatch)
        throw study_error("sbatch is not installed (Slurm's client; on Debian: apt-get install slurm-client); "
                          "nothing was submitted");
    const child_output result = run_collecting({sbatch->string(), "--parsable", script.string()});
    if (result.status != 0) throw study_error("sbatch refused " + script.string() + " (see its message above)");
    return job_id_of(result.out);
}

}  // namespace

int write_slurm_job(const slurm_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        const study_plan plan = plan_study(read_study_file(command.study));
        if (!prepare_round(plan, {command.study, command.database}, command.directory, err)) return 0;
        slurm_job job;
        job.program = this_executable();
        job.study = std::filesystem::absolute(command.study).lexically_normal();
        job.directory = std::filesystem::absolute(command.directory).lexically_normal();
        if (job.directory.has_filename() == false) job.directory = job.directory.parent_path();
        job.shares = command.shares;
        job.cpus_per_task = command.cpus_per_task;
        job.memory_mib = task_memory_mib(plan, command.cpus_per_task);
        job.partition = command.partition;
        job.time_limit = command.time_limit;
        check_slurm_job(job);
        std::error_code error;
        std::filesystem::create_directories(job.directory, error);
        if (error) throw study_error("--out " + job.directory.string() + ": cannot create it: " + error.message());
        const std::filesystem::path script = job.directory / script_name;
        write_script(script, slurm_script(job));
        out << script.string() << std::endl;
        if (command.submit) out << "submitted job " << submit(script) << std::endl;
        return 0;
    });
}

void add_slurm_subcommand(CLI::App& program, chosen_command& chosen) {
    const auto arguments = std::make_shared<slurm_command>();
    CLI::App* command = program.add_subcommand("slurm", "write a Slurm job-array script with one task per share");
    command->add_option("study", arguments->study, "the study file (TOML)")->required();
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
    command->add_flag("--submit", arguments->submit, "submit the script with sbatch and print the job id");
    command->callback(
        [arguments, &chosen] { chosen = [arguments] { return write_slurm_job(*arguments, std::cout, std::cerr); }; });
}

}  // namespace resmac::study
