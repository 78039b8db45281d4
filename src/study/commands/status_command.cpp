/*
 * Reports how far a study has come: its runs done, failed and pending according to the database
 * and, for a given directory, the records in share files that the database lacks. `show_status`
 * loads the plan, opens the database if there is one and brings the plan up to date before it
 * counts, because the totals, the points and the identity are all taken from the updated plan.
 * `write_share_status` comes last and compares the share files with that same plan.
 */
#include "study/commands/status_command.hpp"

#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include <CLI/CLI.hpp>

#include "study/cluster/share_records.hpp"
#include "study/cluster/study_identity.hpp"
#include "study/running/replication_rounds.hpp"
#include "study/reports/precision_report.hpp"

namespace resmac::study {
namespace {

// The records of the study's runs in a directory's share files, and how many
// of those runs the database lacks.
void write_share_status(std::ostream& out, const std::filesystem::path& directory, const study_plan& plan,
                        const std::map<run_identity, run_status>& held) {
    // A set, because a run may be recorded on more than one line: `records` counts lines, the set
    // counts runs. One run recorded twice and absent from the database gives 2 records but 1 not
    // merged.
    std::set<run_identity> in_files;
    std::size_t records = 0, unreadable = 0, foreign = 0;
    judge_share_lines({directory}, plan, [&](const judged_line& judged) {
        // `found` is dereferenced only under this verdict; the other lines are just counted,
        // either as unreadable or as foreign.
        if (judged.verdict == line_verdict::record) {
            ++records;
            in_files.insert(judged.line->reading.found->record.identity());
        } else {
            (judged.verdict == line_verdict::unreadable ? unreadable : foreign) += 1;
        }
    });
    std::size_t not_merged = 0;
    // Only the presence of the run counts, not its status: a run the database holds as failed is
    // merged too.
    for (const run_identity& run : in_files) not_merged += held.count(run) == 0 ? 1 : 0;
    out << "records in " << directory.string() << ": " << records << "\nnot merged yet: " << not_merged << "\n";
    if (unreadable > 0) out << "torn or damaged lines: " << unreadable << "\n";
    if (foreign > 0) out << "records that are not runs of this study: " << foreign << "\n";
}

}  // namespace

int show_status(const study_location& location, const std::optional<std::filesystem::path>& shares,
                std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        // The study's identity is formed from its list of runs; the store is read point by point.
        study_plan plan = load_plan(location);
        const std::filesystem::path database = location.database_path();
        std::error_code ignored;
        // With an error code the test does not throw; a path that cannot be examined is treated
        // like a database not created yet.
        const bool exists = std::filesystem::exists(database, ignored);
        std::optional<result_store> store;
        if (exists) store.emplace(result_store::open_existing(database));
        // This has to come before the counts below, as it may change the plan they are taken from.
        // Without a database it gets a null pointer, and the study is judged with no results.
        const std::vector<point_decision> decisions = bring_up_to_date(plan, store ? &*store : nullptr);
        std::size_t done = 0, failed = 0, held = 0;
        if (store) {
            point_runs runs = store->runs_by_point({});
            run_record record;
            for (const study_point& point : plan.points) {
                // One `record` is reused for all runs. A status other than done counts as failed,
                // so the two counts together cover every run read here.
                runs.seek(point.values, point.replications);
                while (runs.next(record)) (record.status == run_status::done ? done : failed) += 1;
            }
            held = store->run_count();
        }
        const std::size_t total = run_count(plan);
        out << "study: " << location.study.string() << "\n";
        out << "database: " << database.string() << (exists ? "" : " (not created yet)") << "\n";
        if (plan.definition.precision)
            out << "runs: " << total << " so far (" << plan.points.size() << " points; "
                << target_description(*plan.definition.precision) << ")\n";
        else
            out << "runs: " << total << " (" << plan.points.size() << " points x "
                << plan.definition.replication_count << " replications)\n";
        // Pending is what remains: of 100 runs with 60 done and 3 failed, 37 are pending.
        out << "done: " << done << "\nfailed: " << failed << "\npending: " << total - done - failed << "\n";
        // `held` counts the whole database, the other two only runs of the plan: 70 held with 60
        // done and 3 failed leaves 7 others. The comparison also keeps the unsigned subtraction
        // from wrapping below zero.
        if (held > done + failed)
            out << "other runs in the database, not in the study as it stands: " << held - done - failed << "\n";
        if (plan.definition.precision) {
            out << decisions_count(decisions) << "\n";
            print_decision_table(out, plan, decisions);
        }
        out << "identity: " << study_identity(plan) << "\n";
        // The statuses are read only when a directory is given. Without a database the map is
        // empty, so every run found in the share files counts as not merged yet.
        if (shares) write_share_status(out, *shares, plan, store ? store->statuses() : std::map<run_identity, run_status>{});
        return 0;
    });
}

void add_status_subcommand(CLI::App& program, chosen_command& chosen) {
    struct status_arguments {
        study_location location;
        std::optional<std::filesystem::path> shares;
    };
    // Shared with the callback and then with the chosen body, since the options write into it
    // after this function has returned.
    const auto arguments = std::make_shared<status_arguments>();
    CLI::App* command = program.add_subcommand("status", "count the runs done, pending and failed");
    add_study_location(*command, arguments->location);
    command->add_option("--out", arguments->shares, "also count the records of this directory's share files");
    command->callback([arguments, &chosen] {
        chosen = [arguments] { return show_status(arguments->location, arguments->shares, std::cout, std::cerr); };
    });
}

}  // namespace resmac::study
