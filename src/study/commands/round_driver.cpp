/*
 * Repeats one cycle until the study has no run left to do: plan the study, write the round, have
 * the caller's run_shares simulate it, merge the share files and check that the runs arrived. The
 * database carries the state between rounds, so each pass reads the study and the database afresh.
 * A failed merge or a missing run ends the loop, since the same round would otherwise come back.
 */
#include "study/commands/round_driver.hpp"

#include <map>
#include <sstream>

#include "study/cluster/round_file.hpp"
#include "study/commands/merge_command.hpp"
#include "study/running/replication_rounds.hpp"

namespace resmac::study {
namespace {

// The runs the database lacks for the study as it stands: the next round.
std::vector<planned_run> runs_to_do(const study_location& location) {
    study_plan plan = plan_study(read_study_file(location.study));
    std::error_code ignored;
    // Without a database nothing is held, so all planned runs are due; open_existing is reached
    // just when there is a file to open.
    if (!std::filesystem::exists(location.database_path(), ignored)) return plan.runs;
    result_store store = result_store::open_existing(location.database_path());
    return current_round(plan, &store);
}

std::size_t still_missing(const std::vector<planned_run>& round, const study_location& location) {
    std::error_code ignored;
    if (!std::filesystem::exists(location.database_path(), ignored)) return round.size();
    const std::map<run_identity, run_status> held = result_store::open_existing(location.database_path()).statuses();
    std::size_t missing = 0;
    // Counts by identity alone: a run stored as failed is held too and does not stop the rounds.
    // Of 5 runs with 4 held, 1 is missing.
    for (const planned_run& run : round) missing += held.count(run.identity()) == 0 ? 1 : 0;
    return missing;
}

}  // namespace

int drive_rounds(const study_location& location, const std::filesystem::path& directory,
                 const share_runner& run_shares, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        for (int round = 1;; ++round) {
            const study_plan plan = plan_study(read_study_file(location.study));
            const std::vector<planned_run> pending = runs_to_do(location);
            if (pending.empty()) {
                if (round == 1) out << "nothing to run: the study is complete in " << location.database_path().string() << "\n";
                return 0;
            }
            // The round file's own note would say again what the round line says.
            std::ostringstream round_note;
            // The round has to be written before run_shares, and the shares ended before the
            // merge.
            prepare_round(plan, location, directory, round_note);
            out << "round " << round << ": " << round_size(pending) << std::endl;
            run_shares(round);
            const int merged = merge_shares({location, {directory}}, out, err);
            if (merged != 0) return merged;
            if (const std::size_t missing = still_missing(pending, location); missing > 0)
                throw study_error("round " + std::to_string(round) + ": " + std::to_string(missing) + " of its " +
                                  std::to_string(pending.size()) + " runs are not in " +
                                  location.database_path().string() + " after the merge; the tasks' output is in " +
                                  directory.string());
        }
    });
}

}  // namespace resmac::study
