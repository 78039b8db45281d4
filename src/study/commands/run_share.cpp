/*
 * Simulates one share of a study's runs and stores them in that share's own file, so that a
 * repeated call does only what is still missing. `run_share` plans the study, picks the share's
 * runs, opens the share file, subtracts through `not_held` what the file already holds, and hands
 * the rest to `execute_runs` with the same writer. The order matters: the directory has to exist
 * before the writer opens its file, and the writer has to be open before the pending runs can be
 * told.
 */
#include "study/commands/run_command.hpp"

#include <algorithm>
#include <iomanip>
#include <set>

#include "study/cluster/round_file.hpp"
#include "study/cluster/share_file.hpp"
#include "study/cluster/study_identity.hpp"
#include "study/running/memory_budget.hpp"

namespace resmac::study {
namespace {

// Keeps the order of `runs`. The set is built once, so that each run costs one lookup and not a
// pass over `held`; with nothing held, all runs come back.
std::vector<planned_run> not_held(const std::vector<planned_run>& runs, const std::vector<run_identity>& held) {
    const std::set<run_identity> done(held.begin(), held.end());
    std::vector<planned_run> pending;
    for (const planned_run& run : runs)
        if (done.count(run.identity()) == 0) pending.push_back(run);
    return pending;
}

std::string share_name(const share_slice& share) {
    return "share " + std::to_string(share.index) + "/" + std::to_string(share.count);
}

}  // namespace

int run_share(const share_run_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        const study_plan plan = plan_study(read_study_file(command.study));
        // With a precision target the shares split the current round, which `jobs` or `slurm` wrote down.
        const std::vector<planned_run> share = runs_of_share(
            plan.definition.precision ? read_round_file(command.directory, plan, study_identity(plan)) : plan,
            command.share);
        // With an error code the call does not throw, so the message can name the option; a
        // directory that is already there is no error.
        std::error_code error;
        std::filesystem::create_directories(command.directory, error);
        if (error)
            throw share_file_error("--out " + command.directory.string() + ": cannot create it: " + error.message());
        const std::filesystem::path path = share_file_path(command.directory, command.share);
        share_writer writer(path, study_identity(plan));
        if (writer.dropped() > 0)
            err << path.string() << ": dropped " << writer.dropped() << " torn or damaged line"
                << (writer.dropped() == 1 ? "" : "s") << "; their runs are run again" << std::endl;
        const std::vector<planned_run> pending = not_held(share, writer.held());
        // At least one thread and no more than one per pending run: 8 jobs for 3 runs give 3
        // threads, 0 jobs give 1. The inner `max` keeps the upper bound at 1 when nothing is
        // pending, as `std::clamp` needs a range that is not reversed.
        const unsigned threads =
            static_cast<unsigned>(std::clamp<std::size_t>(command.jobs, 1, std::max<std::size_t>(pending.size(), 1)));
        out << share_name(command.share) << ": " << share.size() << " runs, " << share.size() - pending.size()
            << " in " << path.string() << " already, " << pending.size() << " to do on " << threads
            << (threads == 1 ? " thread" : " threads") << std::endl;
        if (pending.empty()) return 0;
        const runner_outcome outcome = execute_runs(
            pending, writer,
            {threads, command.show_progress ? &err : nullptr,
             command.memory_budget ? *command.memory_budget : default_memory_budget(), {},
             command.series ? series_recording::on : series_recording::off});
        out << "simulated " << outcome.simulated << " runs and wrote " << outcome.stored;
        if (outcome.failed > 0) out << " (" << outcome.failed << " failed)";
        out << " in " << std::fixed << std::setprecision(1) << outcome.seconds << std::defaultfloat << " s to "
            << path.string() << "\n";
        return report_shortfalls(outcome, err);
    });
}

}  // namespace resmac::study
