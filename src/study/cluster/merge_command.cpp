/*
 * Brings the records of share files into the study's database, refusing those that contradict a
 * run already known. Each judged line is compared with a map holding the stored runs and those
 * accepted so far, and new records gather in a batch that is inserted once at the end. The tally
 * of outcomes gives both the summary and the exit status. For a precision study, the updated store
 * then decides whether another round is due.
 */
#include <map>

#include "study/cluster/cluster_commands.hpp"
#include "study/cluster/share_records.hpp"
#include "study/command_guard.hpp"
#include "study/running/replication_rounds.hpp"

namespace resmac::study {
namespace {

struct merge_tally {
    std::size_t added = 0;
    std::size_t already = 0;
    std::size_t refused = 0;
    std::size_t skipped = 0;
};

// Just a count of 1 stays singular: "1 record", but "0 records".
std::string plural(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Whether the merged database needs another round, and of how many runs.
void write_next_round(std::ostream& out, study_plan plan, result_store& store) {
    const std::vector<planned_run> round = current_round(plan, &store);
    if (round.empty())
        out << "no further round is needed: every point has reached the target or max\n";
    else
        out << "another round is needed: " << round_size(round)
            << "; make it with 'resmac-study jobs' or 'resmac-study slurm', then merge again\n";
}

}  // namespace

int merge_shares(const merge_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        const study_plan plan = plan_study(read_study_file(command.location.study));
        // All directories are checked before the database is opened, so a mistyped one stops the
        // merge with nothing written.
        for (const std::filesystem::path& directory : command.directories)
            if (share_files_in(directory).empty())
                throw share_file_error(directory.string() + ": no share files (share-*.jsonl) in it");
        const std::filesystem::path database = command.location.database_path();
        result_store store = result_store::open_for_writing(database);
        std::map<run_identity, run_record> known;
        // std::move is just a cast here: the pair is built after identity() has been evaluated, so
        // the record is still whole when its key is taken.
        for (run_record& record : store.load_runs()) known.emplace(record.identity(), std::move(record));

        merge_tally tally;
        std::vector<run_record> batch;
        // A precision study's records may be of any replication up to its maximum.
        judge_share_lines(command.directories, plan.definition.precision ? full_extent(plan) : plan,
                          [&](const judged_line& judged) {
            if (judged.verdict != line_verdict::record) {
                err << judged.reason << "\n";
                (judged.verdict == line_verdict::unreadable ? tally.skipped : tally.refused) += 1;
                return;
            }
            const run_record& record = judged.line->reading.found->record;
            // emplace leaves an existing entry alone, and `held` then points to it. The first
            // record of a run therefore stands, and a repeat within these share files is caught
            // like one in the database.
            const auto [held, added] = known.emplace(record.identity(), record);
            if (added) {
                batch.push_back(record);
                ++tally.added;
            } else if (same_outcome(held->second, record)) {
                ++tally.already;
            } else {
                err << judged.file.string() << ":" << judged.line->number
                    << ": a different record of this run is merged or stored already; refused\n";
                ++tally.refused;
            }
        });
        // An exception while the lines are judged leaves before this point, so none of the batch
        // is stored.
        store.insert(batch);
        out << "merged " << plural(tally.added, "new record") << " into " << database.string() << "; "
            << tally.already << " held already";
        if (tally.refused > 0) out << ", " << tally.refused << " refused";
        if (tally.skipped > 0) out << ", " << tally.skipped << " skipped";
        out << "\n";
        if (plan.definition.precision) write_next_round(out, plan, store);
        // Records held already do not count against the merge, so repeating it can return 0. With
        // a refusal or a skipped line the status is 1, though the good records are stored.
        if (tally.refused + tally.skipped == 0) return 0;
        err << plural(tally.refused, "record") << " refused and " << plural(tally.skipped, "line")
            << " skipped; see above" << std::endl;
        return 1;
    });
}

}  // namespace resmac::study
