#include "study/commands/merge_command.hpp"

#include <iostream>
#include <map>
#include <memory>

#include <CLI/CLI.hpp>

#include "study/cluster/refusal_lines.hpp"
#include "study/cluster/share_records.hpp"
#include "study/running/replication_rounds.hpp"

namespace resmac::study {
namespace {

struct merge_tally {
    std::size_t added = 0;
    std::size_t already = 0;
    std::size_t refused = 0;
    std::size_t skipped = 0;
};

struct placed_record {
    std::string place;  // FILE:LINE
    run_record record;
};

// The records of one run that the database does not hold, in file and line order.
using new_records = std::vector<placed_record>;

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

// The record of each new run, where all its records say the same. Two that
// differ leave no way to tell the genuine one (the checksum finds damage, not
// substitution): neither is stored, and the run stays pending until a record
// of it is merged alone.
std::vector<run_record> agreed_records(const std::vector<new_records>& fresh, merge_tally& tally, std::ostream& err) {
    std::vector<run_record> agreed;
    for (const new_records& records : fresh) {
        const placed_record& first = records.front();
        bool differ = false;
        for (const placed_record& other : records)
            if (!same_outcome(first.record, other.record)) {
                err << other.place << ": a different record of the run at " << first.place
                    << "; neither is stored and the run stays pending (run its share again into another --out "
                       "directory and merge that)\n";
                differ = true;
            }
        if (differ) {
            tally.refused += records.size();
            continue;
        }
        agreed.push_back(first.record);
        ++tally.added;
        tally.already += records.size() - 1;
    }
    return agreed;
}

}  // namespace

int merge_shares(const merge_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        const study_plan plan = plan_study(read_study_file(command.location.study));
        for (const std::filesystem::path& directory : command.directories)
            if (share_files_in(directory).empty())
                throw share_file_error(directory.string() + ": no share files (share-*.jsonl) in it");
        const std::filesystem::path database = command.location.database_path();
        result_store store = result_store::open_for_writing(database);
        const std::map<run_identity, run_status> stored = store.statuses();

        merge_tally tally;
        std::vector<new_records> fresh;              // by run, in the order of their first record
        std::map<run_identity, std::size_t> by_run;  // index in `fresh`
        std::vector<placed_record> held;             // compared with the database once all are read
        refusal_lines refusals(err);
        auto refuse_different = [&](const std::string& place) {
            err << place << ": a different record of this run is merged or stored already; refused\n";
            ++tally.refused;
        };
        // A precision study's records may be of any replication up to its maximum.
        judge_share_lines(command.directories, plan.definition.precision ? full_extent(plan) : plan,
                          [&](const judged_line& judged) {
            if (judged.verdict != line_verdict::record) {
                refusals.add(judged);
                (judged.verdict == line_verdict::unreadable ? tally.skipped : tally.refused) += 1;
                return;
            }
            const run_record& record = judged.line->reading.found->record;
            const std::string place = judged.file.string() + ":" + std::to_string(judged.line->number);
            if (stored.count(record.identity()) != 0) {
                held.push_back({place, record});
                return;
            }
            const auto [run, first] = by_run.emplace(record.identity(), fresh.size());
            if (first) fresh.emplace_back();
            fresh[run->second].push_back({place, record});
        });
        refusals.finish();
        const std::vector<run_record> batch = agreed_records(fresh, tally, err);
        if (!held.empty()) {
            // Read the stored runs whole only when some record needs them.
            std::map<run_identity, run_record> stored_runs;
            for (run_record& record : store.load_runs()) stored_runs.emplace(record.identity(), std::move(record));
            for (const placed_record& h : held) {
                if (same_outcome(stored_runs.at(h.record.identity()), h.record))
                    ++tally.already;
                else
                    refuse_different(h.place);
            }
        }
        store.insert(batch);
        out << "merged " << plural(tally.added, "new record") << " into " << database.string() << "; "
            << tally.already << " held already";
        if (tally.refused > 0) out << ", " << tally.refused << " refused";
        if (tally.skipped > 0) out << ", " << tally.skipped << " skipped";
        out << "\n";
        if (plan.definition.precision) write_next_round(out, plan, store);
        if (tally.refused + tally.skipped == 0) return 0;
        err << plural(tally.refused, "record") << " refused and " << plural(tally.skipped, "line")
            << " skipped; see above" << std::endl;
        return 1;
    });
}

void add_merge_subcommand(CLI::App& program, chosen_command& chosen) {
    const auto arguments = std::make_shared<merge_command>();
    CLI::App* command = program.add_subcommand("merge", "import the records of share files into the database");
    add_study_location(*command, arguments->location);
    command->add_option("directories", arguments->directories, "directories of share files")->required();
    command->callback([arguments, &chosen] { chosen = [arguments] { return merge_shares(*arguments, std::cout, std::cerr); }; });
}

}  // namespace resmac::study
