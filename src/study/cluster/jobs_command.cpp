/*
 * Prints one shell command line per share, each running this same executable, once prepare_round
 * has agreed to the round; when it returns false no line is printed and the status is still 0.
 */
#include "study/cluster/cluster_commands.hpp"
#include "study/cluster/round_file.hpp"
#include "study/cluster/shell_words.hpp"
#include "study/command_guard.hpp"
#include "study/programs.hpp"

namespace resmac::study {

int print_jobs(const jobs_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        // Reading the plan refuses a study that could not run, before any job starts.
        const study_plan plan = plan_study(read_study_file(command.study));
        if (!prepare_round(plan, {command.study, command.database}, command.directory, err)) return 0;
        const std::string program = this_executable().string();
        // Absolute paths keep the lines valid from another working directory.
        const std::string study = std::filesystem::absolute(command.study).string();
        const std::string directory = std::filesystem::absolute(command.directory).string();
        const std::string threads = std::to_string(command.threads_per_share);
        // Shares count from 0: three shares give 0/3, 1/3 and 2/3.
        for (std::size_t i = 0; i < command.shares; ++i)
            out << shell_command({program, "run", study, "--shard",
                                  std::to_string(i) + "/" + std::to_string(command.shares), "--out", directory, "-j",
                                  threads})
                << "\n";
        // Flushing first lets a failed write show in the stream before 0 is returned.
        out.flush();
        if (!out) throw study_error("cannot write the job lines to standard output");
        return 0;
    });
}

}  // namespace resmac::study
