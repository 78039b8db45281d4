/*
 * Carries out the subcommands that run a study, show its status, summarise, export and plot its
 * results, and list the figures. A command loads the plan from the study file, opens the SQLite
 * results database, lets bring_up_to_date fit the plan to what the store holds, and then hands
 * both to the runner or to a report writer. Only running opens the database for writing; the
 * readers need an existing one, except the status, which also works before the first run. Results
 * go to `out`, while errors and warnings go to `err`. Apart from the list of figures, the command
 * bodies run inside guarded, so the helpers here report trouble by throwing.
 */
#include "study/commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <set>

#include "study/cluster/share_records.hpp"
#include "study/cluster/study_identity.hpp"
#include "study/command_guard.hpp"
#include "study/reports/distribution_table.hpp"
#include "study/reports/export.hpp"
#include "text/figure_labels.hpp"
#include "version/version_line.hpp"
#include "study/reports/gnuplot_process.hpp"
#include "study/plan/number_text.hpp"
#include "study/reports/plot.hpp"
#include "study/store/result_store.hpp"
#include "study/store/run_claims.hpp"
#include "study/running/replication_rounds.hpp"
#include "study/running/memory_budget.hpp"
#include "study/running/runner.hpp"
#include "study/reports/precision_report.hpp"
#include "study/plan/study_plan.hpp"
#include "study/reports/summary.hpp"
#include "study/reports/summary_table.hpp"

namespace resmac::study {
namespace {

// The plan's runs that the store does not hold, in plan order. A run held as failed counts as held
// too, so it is not tried again unless run_study has first removed it from the store.
std::vector<planned_run> pending_runs(const study_plan& plan, const std::map<run_identity, run_status>& held) {
    std::vector<planned_run> pending;
    // The database may hold runs that are not in this plan, so `held` can be the larger of the
    // two. The min keeps the unsigned subtraction from wrapping: with 10 planned and 12 held it
    // reserves 10 - 10 = 0.
    pending.reserve(plan.runs.size() - std::min(plan.runs.size(), held.size()));
    for (const planned_run& run : plan.runs)
        if (held.count(run.identity()) == 0) pending.push_back(run);
    return pending;
}

// run_study passes this set to the store so that --retry-failed removes failed runs of this study
// only and leaves those of other studies in the same database alone.
std::set<run_identity> identities_of(const study_plan& plan) {
    std::set<run_identity> identities;
    for (const planned_run& run : plan.runs) identities.insert(run.identity());
    return identities;
}

// `option` only serves the error text, so the user sees which option held the bad name. The text
// speaks of distributions as well because the callers look the name up among those first.
figure figure_named(const std::string& name, const char* option) {
    if (auto found = find_figure(name)) return *found;
    throw study_error(std::string(option) + " " + name +
                      ": no such figure or distribution ('resmac-study figures' lists them)");
}

// Gives the parameter's index rather than its name. The list of valid names is put together only
// after the lookup has failed.
std::size_t parameter_named(const std::string& name, const char* option) {
    if (auto index = find_parameter(name)) return *index;
    std::string names;
    for (const parameter_info& p : parameter_table()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    throw study_error(std::string(option) + " " + name + ": no such parameter (the parameters are " + names + ")");
}

// Splits at the first '=', so "load=0.5" gives {"load", 0.5}, and a second '=' would end up in the
// value and be refused as no number. The name is not checked here; read_plot_axes does that when
// it decides what the clause refers to.
std::pair<std::string, double> where_clause(const std::string& text) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) throw study_error("--where " + text + ": write it as NAME=VALUE");
    const std::string value = text.substr(equals + 1);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would otherwise look like a failure of this one.
    errno = 0;
    const double number = std::strtod(value.c_str(), &end);
    // An empty value needs its own test: strtod then stops at the terminating zero, just as it
    // does after a complete number. The test of *end refuses trailing text, as in "5ms".
    if (value.empty() || *end != '\0' || errno == ERANGE)
        throw study_error("--where " + text + ": " + value + " is not a number");
    return {text.substr(0, equals), number};
}

// Turns a clause's number into an index: 3 passes, 3.5 does not. The bound of a million keeps the
// cast within the range of int and refuses infinity; NaN fails the first test because it is
// unequal to itself. Negative whole numbers pass.
int whole_index(const std::string& name, double value) {
    if (value != std::floor(value) || std::fabs(value) > 1e6)
        throw study_error("--where " + name + "=" + exact_text(value) + ": the " + name + " is a whole number");
    return static_cast<int>(value);
}

// --x, --y and --where as the plot takes them: a distribution on y may have
// its index on x, and its index and re-attempt among the --where clauses.
void read_plot_axes(const plot_command& command, plot_request& request) {
    // Distributions are looked up before figures, so a name found in both would mean the
    // distribution.
    const std::optional<distribution> d = find_distribution(command.y);
    request.y = d ? plot_quantity{*d} : plot_quantity{figure_named(command.y, "--y")};
    // Empty for a figure and for a distribution without an index; the tests of !index.empty()
    // below then keep an empty name from matching it.
    const std::string index = d ? std::string(distribution_row(*d).index) : "";
    // No x parameter means that the distribution's own index runs along the x axis. Any other name
    // must be a parameter, or parameter_named throws.
    request.x = !index.empty() && command.x == index ? std::nullopt
                                                     : std::optional<std::size_t>(parameter_named(command.x, "--x"));
    // Each clause is tried as the index, then as the re-attempt, and only then as a parameter.
    // Parameter clauses add up, whereas a repeated index or re-attempt clause replaces the earlier
    // one.
    for (const std::string& clause : command.where) {
        const auto [name, value] = where_clause(clause);
        if (!index.empty() && name == index)
            request.index = whole_index(name, value);
        else if (d && distribution_row(*d).per_reattempt && name == "reattempt")
            request.reattempt = whole_index(name, value);
        else
            request.where.emplace_back(parameter_named(name, "--where"), value);
    }
}

// The path is made absolute first because a bare file name has an empty parent path; "plot.pdf" is
// thus checked against the current directory. The error_code overload makes a path that cannot be
// examined count as no directory, so the user gets the message that names the option.
void check_output_directory(const std::filesystem::path& output, const char* option) {
    const std::filesystem::path directory = std::filesystem::absolute(output).parent_path();
    std::error_code ignored;
    if (!std::filesystem::is_directory(directory, ignored))
        throw plot_error(std::string(option) + " " + output.string() + ": the directory " + directory.string() +
                         " does not exist");
}

// The script as gnuplot runs it, data inline, for drawing again by hand.
void keep_script(const std::filesystem::path& path, const std::string& script) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << script;
    // Closing flushes the buffer, so a write that fails only then, on a full disk for instance,
    // still shows in the test that follows. A file that could not be opened is caught by the same
    // test.
    file.close();
    if (!file) throw plot_error("--keep-script " + path.string() + ": cannot write the gnuplot script");
}

std::string threads_text(unsigned threads) {
    return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

// "simulated 12 runs and stored 12 (1 failed) in 0.4 s on 2 threads; all 12 runs of the study are in DB"
void write_run_outcome(std::ostream& out, const runner_outcome& outcome, const std::string& where,
                       std::size_t held, std::size_t total, const std::filesystem::path& database) {
    out << "simulated " << outcome.simulated << (outcome.simulated == 1 ? " run" : " runs") << " and stored "
        << outcome.stored;
    if (outcome.failed > 0) out << " (" << outcome.failed << " failed)";
    out << " in " << std::fixed << std::setprecision(1) << outcome.seconds << std::defaultfloat << " s " << where
        << "; " << (held == total ? "all " + std::to_string(total) : std::to_string(held) + " of " + std::to_string(total))
        << " runs of the study are in " << database.string() << "\n";
}

// A null progress stream stands for no progress display. The callers set on_taken afterwards,
// since that callback refers to their own local variables.
runner_options options_for(const run_command& command, unsigned threads, std::ostream& err) {
    return {threads, command.show_progress ? &err : nullptr,
            command.memory_budget ? *command.memory_budget : default_memory_budget(), {}};
}

// Takes the round's outcome by value so that its unstarted runs can be moved into the total. The
// seconds are summed too, so the total leaves out the time spent between rounds.
void add_outcome(runner_outcome& total, runner_outcome outcome) {
    total.simulated += outcome.simulated;
    total.stored += outcome.stored;
    total.failed += outcome.failed;
    total.seconds += outcome.seconds;
    for (unstarted_run& run : outcome.not_started) total.not_started.push_back(std::move(run));
}

// Never more threads than runs: 8 cores and 3 runs give 3 threads. For no runs the result is 0, so
// a caller that may have none must allow for that.
unsigned threads_for(const run_command& command, std::size_t runs) {
    const unsigned cores = command.jobs > 0 ? command.jobs : available_cores();
    return static_cast<unsigned>(std::min<std::size_t>(cores, runs));
}

// Counts distinct points: three replications of one point and one of another make 2.
std::size_t points_among(const std::vector<const planned_run*>& runs) {
    std::set<std::size_t> points;
    for (const planned_run* run : runs) points.insert(run->point);
    return points.size();
}

// Says how many of the pending runs another `run` on the database has claimed.
void note_runs_of_others(std::size_t pending, std::size_t mine, std::ostream& out) {
    if (mine < pending)
        out << pending - mine << " of the " << pending
            << " runs to do are being run by another resmac-study run on this database; this one takes the other "
            << mine << std::endl;
}

// A fixed count: every missing run that no other `run` has taken on, at once.
runner_outcome run_all(const study_plan& plan, result_store& store, const run_command& command, std::ostream& out,
                       std::ostream& err) {
    const std::filesystem::path database = command.location.database_path();
    // Taken before any claim is made, so this may include runs that another process is working on.
    // The claims passed to execute_runs sort those out, and on_taken receives the runs that are
    // left to this process.
    const std::vector<planned_run> pending = pending_runs(plan, store.statuses());
    if (pending.empty()) {
        out << "nothing to run: all " << plan.runs.size() << " runs of the study are in " << database.string() << "\n";
        return {};
    }
    run_claims claims(database);
    // Set by the callback once the number of runs taken is known, and read again for the closing
    // line. The callback holds it by reference, so it has to live until execute_runs returns.
    unsigned threads = 1;
    runner_options options = options_for(command, threads_for(command, pending.size()), err);
    options.on_taken = [&](const std::vector<const planned_run*>& mine) {
        note_runs_of_others(pending.size(), mine.size(), out);
        // At least one run is assumed, because threads_for would return 0 threads when other
        // processes hold all the pending runs.
        threads = threads_for(command, std::max<std::size_t>(mine.size(), 1));
        out << mine.size() << " of " << plan.runs.size() << " runs to do, on " << threads_text(threads) << std::endl;
    };
    runner_outcome outcome = execute_runs(pending, claims, store, options);
    write_run_outcome(out, outcome, "on " + threads_text(threads), store.runs_held(plan), plan.runs.size(),
                      database);
    return outcome;
}

// A precision target: round after round, one batch for every point still
// short of it, each round decided on the complete batches the store holds.
// Rounds stop when one simulates nothing: its runs could not be started.
runner_outcome run_rounds(study_plan& plan, result_store& store, const run_command& command, std::ostream& out,
                          std::ostream& err) {
    const std::filesystem::path database = command.location.database_path();
    runner_outcome total;
    int rounds = 0;
    // This works on the caller's plan in place, so it must come before the first list of pending
    // runs. The loop repeats the same two steps after each round, which is how further batches
    // come to be run.
    std::vector<point_decision> decisions = bring_up_to_date(plan, &store);
    run_claims claims(database);
    for (std::vector<planned_run> pending = pending_runs(plan, store.statuses()); !pending.empty();
         pending = pending_runs(plan, store.statuses())) {
        // Declared inside the loop so that each round starts from 0 and a count from the round
        // before cannot hide that nothing was taken.
        std::size_t taken = 0;
        runner_options options = options_for(command, threads_for(command, pending.size()), err);
        options.on_taken = [&](const std::vector<const planned_run*>& mine) {
            note_runs_of_others(pending.size(), mine.size(), out);
            taken = mine.size();
            // Returning here leaves `rounds` as it was, so a pass in which this process got no
            // runs is not numbered as a round.
            if (mine.empty()) return;
            const std::size_t points = points_among(mine);
            out << "round " << ++rounds << ": " << mine.size() << " runs at " << points
                << (points == 1 ? " point" : " points") << ", on " << threads_text(threads_for(command, mine.size()))
                << std::endl;
        };
        runner_outcome outcome = execute_runs(pending, claims, store, options);
        // Nothing was taken, so another pass over the same pending runs would only spin while
        // other processes work on them.
        if (taken == 0) break;
        const bool progressed = outcome.simulated > 0;
        add_outcome(total, std::move(outcome));
        // Done before the check for progress, so that the decisions printed at the end take in the
        // last round's results even when the loop stops here.
        decisions = bring_up_to_date(plan, &store);
        // Runs above the memory budget stay pending, so without this exit the loop would offer the
        // same runs for ever.
        if (!progressed) break;
    }
    if (rounds == 0)
        out << "nothing to run: all " << plan.runs.size() << " runs of the study are in " << database.string() << "\n";
    else
        write_run_outcome(out, total, "over " + std::to_string(rounds) + (rounds == 1 ? " round" : " rounds"),
                          store.runs_held(plan), plan.runs.size(), database);
    out << decisions_count(decisions) << "\n";
    return total;
}


// The records of the study's runs in a directory's share files, and how many
// of those runs the database lacks.
void write_share_status(std::ostream& out, const std::filesystem::path& directory, const study_plan& plan,
                        const std::map<run_identity, run_status>& held) {
    // A set, because several lines may record the same run. Two lines for one run that the
    // database lacks give 2 records but only 1 not merged.
    std::set<run_identity> in_files;
    std::size_t records = 0, unreadable = 0, foreign = 0;
    judge_share_lines({directory}, plan, [&](const judged_line& judged) {
        if (judged.verdict == line_verdict::record) {
            ++records;
            in_files.insert(judged.line->reading.found->record.identity());
        } else {
            (judged.verdict == line_verdict::unreadable ? unreadable : foreign) += 1;
        }
    });
    std::size_t not_merged = 0;
    // A run counts as merged whatever its status in the database, failed ones included.
    for (const run_identity& run : in_files) not_merged += held.count(run) == 0 ? 1 : 0;
    out << "records in " << directory.string() << ": " << records << "\nnot merged yet: " << not_merged << "\n";
    if (unreadable > 0) out << "torn or damaged lines: " << unreadable << "\n";
    if (foreign > 0) out << "records that are not runs of this study: " << foreign << "\n";
}

}  // namespace

// Builds the full list of runs, which running needs to find the pending ones and the status needs
// for the study's identity. Commands that only read results use load_points instead.
study_plan load_plan(const study_location& location) { return plan_study(read_study_file(location.study)); }

namespace {

// The readers go point by point and need no list of runs.
study_plan load_points(const study_location& location) { return plan_points(read_study_file(location.study)); }

std::vector<figure> every_figure() {
    std::vector<figure> figures;
    for (const figure_info& info : figure_table()) figures.push_back(info.id);
    return figures;
}

}  // namespace

// Opening is tried first and the file looked for only after a failure. A database that exists but
// cannot be opened thus keeps its own error, and the advice to run the study appears only when no
// file is found.
result_store open_results(const study_location& location) {
    try {
        return result_store::open_existing(location.database_path());
    } catch (const store_error& error) {
        std::error_code ignored;
        if (std::filesystem::exists(location.database_path(), ignored)) throw;
        throw store_error(location.database_path().string() + ": no results yet; run 'resmac-study run " +
                          location.study.string() + "' first");
    }
}

// Runs that were not started are named one by one with their estimates, while failed runs are only
// counted. The return value becomes the exit status of run_study.
int report_shortfalls(const runner_outcome& outcome, std::ostream& err) {
    for (const unstarted_run& unstarted : outcome.not_started)
        err << "not started: " << describe_run(unstarted.run.parameters, unstarted.run.replication) << " needs an estimated "
            << memory_text(unstarted.estimate) << ", more than the memory budget (--memory); it stays pending\n";
    if (outcome.failed == 0 && outcome.not_started.empty()) return 0;
    err << outcome.failed << (outcome.failed == 1 ? " run" : " runs") << " of this invocation failed and "
        << outcome.not_started.size() << " could not be started" << std::endl;
    return 1;
}

std::filesystem::path study_location::database_path() const {
    if (database) return *database;
    // A copy, because replace_extension changes the path in place. Only the last extension goes:
    // "load.v2.toml" becomes "load.v2.sqlite" in the same directory.
    std::filesystem::path path = study;
    return path.replace_extension(".sqlite");
}

// Runs of another version may have other figures: the version changes whenever the model's results may.
void note_other_versions(result_store& store, std::ostream& out) {
    const std::size_t others = store.runs_of_other_versions(project_version());
    if (others == 0) return;
    out << "note: " << others << (others == 1 ? " run in the database comes" : " runs in the database come")
        << " from another program version than " << project_version()
        << "; summary names the points that mix versions\n";
}

// Looks up each mixed point of the store among the plan's points by its exact parameter values.
// Points that belong to other studies in the database match nothing and give no warning.
void warn_of_mixed_versions(const study_plan& plan, result_store& store, std::ostream& err) {
    for (const auto& [point, versions] : store.points_of_mixed_versions()) {
        for (std::size_t p = 0; p < plan.points.size(); ++p) {
            if (plan.points[p].values != point) continue;
            std::string list;
            for (const std::string& version : versions) list += (list.empty() ? "" : ", ") + version;
            err << "warning: " << describe_point(plan, p) << " mixes runs of program versions " << list
                << "; their figures may differ\n";
        }
    }
}

int run_study(const run_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        study_plan plan = load_plan(command.location);
        result_store store = result_store::open_for_writing(command.location.database_path());
        note_other_versions(store, out);
        // The plan is brought up to date before its identities are taken, so that a precision
        // study also covers the runs of later rounds. Once removed from the store, the failed runs
        // turn up as pending again.
        if (command.retry_failed) {
            bring_up_to_date(plan, &store);
            store.remove_failed(identities_of(plan));
        }
        const runner_outcome outcome = plan.definition.precision ? run_rounds(plan, store, command, out, err)
                                                                 : run_all(plan, store, command, out, err);
        return report_shortfalls(outcome, err);
    });
}

int show_status(const study_location& location, const std::optional<std::filesystem::path>& shares,
                std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        // The study's identity is formed from its list of runs; the store is read point by point.
        study_plan plan = load_plan(location);
        const std::filesystem::path database = location.database_path();
        std::error_code ignored;
        const bool exists = std::filesystem::exists(database, ignored);
        std::optional<result_store> store;
        // Opened only when the file is there, so asking for the status of a study that has never
        // run is no error. Without a store the counts below stay 0.
        if (exists) store.emplace(result_store::open_existing(database));
        const std::vector<point_decision> decisions = bring_up_to_date(plan, store ? &*store : nullptr);
        std::size_t done = 0, failed = 0, held = 0;
        if (store) {
            point_runs runs = store->runs_by_point({});
            run_record record;
            for (const study_point& point : plan.points) {
                // Only the plan's points are visited, each with its number of replications, so
                // runs outside the study do not enter `done` or `failed`.
                runs.seek(point.values, point.replications);
                while (runs.next(record)) (record.status == run_status::done ? done : failed) += 1;
            }
            // This counts the whole database, unlike the two counts above. With 30 done, 2 failed
            // and 35 held, 3 runs belong to something other than the study as it stands.
            held = store->run_count();
        }
        // Read after bring_up_to_date, so for a precision study it is the number of runs planned
        // so far. With a total of 40, 30 done and 2 failed, 8 are pending.
        const std::size_t total = run_count(plan);
        out << "study: " << location.study.string() << "\n";
        out << "database: " << database.string() << (exists ? "" : " (not created yet)") << "\n";
        if (plan.definition.precision)
            out << "runs: " << total << " so far (" << plan.points.size() << " points; "
                << target_description(*plan.definition.precision) << ")\n";
        else
            out << "runs: " << total << " (" << plan.points.size() << " points x "
                << plan.definition.replication_count << " replications)\n";
        out << "done: " << done << "\nfailed: " << failed << "\npending: " << total - done - failed << "\n";
        if (held > done + failed)
            out << "other runs in the database, not in the study as it stands: " << held - done - failed << "\n";
        if (plan.definition.precision) {
            out << decisions_count(decisions) << "\n";
            print_decision_table(out, plan, decisions);
        }
        out << "identity: " << study_identity(plan) << "\n";
        // The status of every run is loaded into memory only here, when share files are to be
        // compared with the database.
        if (shares) write_share_status(out, *shares, plan, store ? store->statuses() : std::map<run_identity, run_status>{});
        return 0;
    });
}

int show_summary(const study_location& location, const std::vector<std::string>& figures, std::ostream& out,
                 std::ostream& err) {
    return guarded(err, [&] {
        std::vector<figure> chosen;
        std::vector<distribution> distributions;
        // Sorts the requested names into the two kinds before any file is read, so a misspelt name
        // is reported at once.
        for (const std::string& name : figures) {
            if (auto found = find_distribution(name))
                distributions.push_back(*found);
            else
                chosen.push_back(figure_named(name, "--figure"));
        }
        // Tests the request and not `chosen`: someone who asks for distributions alone gets no
        // table of figures, while an empty request gets every figure.
        if (figures.empty())
            for (const figure_info& info : figure_table()) chosen.push_back(info.id);
        study_plan plan = load_points(location);
        result_store store = open_results(location);
        const std::vector<point_decision> decisions = bring_up_to_date(plan, &store);
        std::vector<point_summary> summaries = summarise(plan, store, chosen, !distributions.empty());
        attach_decisions(summaries, decisions);
        // Goes to `err`, so tables redirected from `out` stay free of warnings.
        warn_of_mixed_versions(plan, store, err);
        if (!chosen.empty()) print_summary_table(out, plan, summaries, chosen);
        for (std::size_t d = 0; d < distributions.size(); ++d) {
            // A blank line separates tables, but none comes before the first one printed.
            if (!chosen.empty() || d > 0) out << "\n";
            print_distribution_table(out, plan, summaries, distributions[d]);
        }
        return 0;
    });
}

int export_results(const export_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        if (command.format != "csv" && command.format != "json")
            throw study_error("--format " + command.format + ": the formats are csv and json");
        // Refused rather than ignored, so that nobody takes an export without the option's effect
        // for one with it.
        if (command.distributions && !command.summary)
            throw study_error("--distributions goes with --summary (the export of runs holds every distribution)");
        study_plan plan = load_points(command.location);
        result_store store = open_results(command.location);
        const std::vector<point_decision> decisions = bring_up_to_date(plan, &store);
        const bool csv = command.format == "csv";
        if (command.summary) {
            // The JSON summary and the CSV of distributions hold the distributions too.
            std::vector<point_summary> summaries =
                summarise(plan, store, every_figure(), !csv || command.distributions);
            attach_decisions(summaries, decisions);
            if (csv && command.distributions)
                write_distributions_csv(out, plan, summaries);
            else
                csv ? write_summary_csv(out, plan, summaries) : write_summary_json(out, plan, summaries);
        } else {
            csv ? write_runs_csv(out, plan, store) : write_runs_json(out, plan, store);
        }
        return 0;
    });
}

int draw_plot(const plot_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        plot_request request;
        // Axes, size, output format, directories and gnuplot are all dealt with before the plan
        // and the database are read, so a mistake in the options shows up without waiting for the
        // summaries.
        read_plot_axes(command, request);
        if (command.by) request.by = parameter_named(*command.by, "--by");
        request.output = command.output;
        request.style = {!command.no_title, command.log_x, command.log_y, std::nullopt, command.font};
        if (command.size) request.style.size = parse_plot_size(*command.size);
        // The result is dropped; the call is made at this point for the error it can raise.
        format_of(request.output);
        check_output_directory(request.output, "-o");
        if (command.keep_script) check_output_directory(*command.keep_script, "--keep-script");
        if (!find_gnuplot())
            throw plot_error("gnuplot is not installed (on Debian: apt-get install gnuplot-nox); no plot was drawn");
        study_plan plan = load_points(command.location);
        result_store store = open_results(command.location);
        bring_up_to_date(plan, &store);
        // Null when y is a distribution. The summaries then hold no figures, only distributions;
        // otherwise they hold just the one figure.
        const figure* y = std::get_if<figure>(&request.y);
        const std::vector<point_summary> summaries =
            y != nullptr ? summarise(plan, store, {*y}) : summarise(plan, store, {}, true);
        const std::vector<plot_line> lines = plot_lines(plan, summaries, request);
        const std::string script = gnuplot_script(plan, request, lines);
        // Written before gnuplot starts, so the script is still there to look at when gnuplot
        // fails.
        if (command.keep_script) keep_script(*command.keep_script, script);
        run_gnuplot(script);
        out << "wrote " << command.output.string() << "\n";
        return 0;
    });
}

int list_figures(std::ostream& out) {
    std::size_t width = 0;
    // A first pass finds the longest name, so that the second can line up the columns.
    for (const figure_info& info : figure_table()) width = std::max(width, info.name.size());
    for (const figure_info& info : figure_table()) {
        out << std::left << std::setw(static_cast<int>(width)) << info.name << "  " << std::setw(6)
            << (info.unit.empty() ? "-" : info.unit) << "  " << figure_caption(info.id) << "\n";
    }
    out << "\ndistributions (by index):\n";
    // Started afresh, so the second table is aligned to its own names and not to those of the
    // figures.
    width = 0;
    for (const distribution_info& info : distribution_table) width = std::max(width, info.name.size());
    for (const distribution_info& info : distribution_table) {
        const std::string index = info.per_reattempt ? "reattempt, " + std::string(info.index) : std::string(info.index);
        out << std::left << std::setw(static_cast<int>(width)) << info.name << "  " << std::setw(17)
            << (index.empty() ? "-" : index) << "  " << info.label << "\n";
    }
    // std::left stays in force on a stream, unlike setw, so the alignment is put back for whatever
    // the caller prints next.
    out << std::right;
    return 0;
}

}  // namespace resmac::study
