/*
 * Simulates the runs of a study that its database does not hold, or one share of a study into a
 * share file. add_run_subcommand gathers the options, and run_as_asked turns them into a run_study
 * or, with --shard, a run_share. run_study opens the database and brings the plan up to date, then
 * hands over to run_all for a fixed count or run_rounds for a precision target. Both leave the
 * simulating to execute_runs, whose on_taken callback tells them which runs fell to this process,
 * so the messages can tell finished work from work that others hold.
 */
#include "study/commands/run_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <CLI/CLI.hpp>

#include "study/cluster/shell_words.hpp"
#include "study/commands/option_numbers.hpp"
#include "study/commands/study_results.hpp"
#include "study/running/interruption_notice.hpp"
#include "study/running/memory_budget.hpp"
#include "study/running/replication_rounds.hpp"
#include "study/running/runner.hpp"
#include "study/store/run_claims.hpp"
#include "study/reports/precision_report.hpp"
#include "version/version_line.hpp"

namespace resmac::study {
namespace {

std::vector<planned_run> pending_runs(const study_plan& plan, const std::map<run_identity, run_status>& held) {
    std::vector<planned_run> pending;
    // A database may hold more runs than the plan; the min keeps the unsigned difference from
    // wrapping. With 10 planned and 12 held this reserves 10 - 10 = 0.
    pending.reserve(plan.runs.size() - std::min(plan.runs.size(), held.size()));
    // A run stored as failed counts as held; --retry-failed has such runs removed beforehand.
    for (const planned_run& run : plan.runs)
        if (held.count(run.identity()) == 0) pending.push_back(run);
    return pending;
}

std::set<run_identity> identities_of(const study_plan& plan) {
    std::set<run_identity> identities;
    for (const planned_run& run : plan.runs) identities.insert(run.identity());
    return identities;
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

runner_options options_for(const run_command& command, unsigned threads, std::ostream& err) {
    // Filled by position, so the order has to follow runner_options. The stream is null when no
    // progress is to be shown; on_taken is set by the callers afterwards.
    return {threads, command.show_progress ? &err : nullptr,
            command.memory_budget ? *command.memory_budget : default_memory_budget(), {},
            command.series ? series_recording::on : series_recording::off};
}

// Taken by value, so the unstarted runs can be moved out; seconds add up over the rounds, which
// run one after another.
void add_outcome(runner_outcome& total, runner_outcome outcome) {
    total.simulated += outcome.simulated;
    total.stored += outcome.stored;
    total.failed += outcome.failed;
    total.seconds += outcome.seconds;
    for (unstarted_run& run : outcome.not_started) total.not_started.push_back(std::move(run));
}

unsigned threads_for(const run_command& command, std::size_t runs) {
    const unsigned cores = command.jobs > 0 ? command.jobs : available_cores();
    // No more threads than runs: 8 cores and 3 runs give 3. The minimum is taken as std::size_t so
    // that a large run count is not cut down before the comparison.
    return static_cast<unsigned>(std::min<std::size_t>(cores, runs));
}

std::size_t points_among(const std::vector<const planned_run*>& runs) {
    std::set<std::size_t> points;
    for (const planned_run* run : runs) points.insert(run->point);
    return points.size();
}

// Says how many of the pending runs another `run` on the database has claimed.
void note_runs_of_others(std::size_t pending, std::size_t mine, std::ostream& out) {
    if (mine == 0)
        out << "nothing to run: another resmac-study run on this database holds every one of the " << pending
            << " runs to do" << std::endl;
    else if (mine < pending)
        out << pending - mine << " of the " << pending
            << " runs to do are being run by another resmac-study run on this database; this one takes the other "
            << mine << std::endl;
}

// A fixed count: every missing run that no other `run` has taken on, at once.
runner_outcome run_all(const study_plan& plan, result_store& store, const run_command& command, std::ostream& out,
                       std::ostream& err) {
    const std::filesystem::path database = command.location.database_path();
    const std::vector<planned_run> pending = pending_runs(plan, store.statuses());
    if (pending.empty()) {
        out << "nothing to run: all " << plan.runs.size() << " runs of the study are in " << database.string() << "\n";
        return {};
    }
    run_claims claims(database);
    unsigned threads = 1;
    std::size_t taken = 0;
    runner_options options = options_for(command, threads_for(command, pending.size()), err);
    // Receives the runs this process has taken, which can be fewer than pending. The count and the
    // thread number for the messages are set from them here, since threads_for above had to assume
    // all of pending.
    options.on_taken = [&](const std::vector<const planned_run*>& mine) {
        note_runs_of_others(pending.size(), mine.size(), out);
        taken = mine.size();
        if (mine.empty()) return;
        threads = threads_for(command, mine.size());
        out << mine.size() << " of " << plan.runs.size() << " runs to do, on " << threads_text(threads) << std::endl;
    };
    runner_outcome outcome = execute_runs(pending, claims, store, options);
    // The note that others hold the runs has been printed by now, so a line about 0 simulated runs
    // is left out.
    if (taken == 0) return outcome;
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
    // bring_up_to_date takes the plan by reference and can change its runs, so it comes before the
    // first pending_runs and again after a round has been executed.
    std::vector<point_decision> decisions = bring_up_to_date(plan, &store);
    run_claims claims(database);
    bool others_hold_the_rest = false;
    // There are three ways out: nothing is pending, other processes hold all that is pending, or a
    // round simulated nothing. The last prevents an endless loop, as the same runs would stay
    // pending.
    for (std::vector<planned_run> pending = pending_runs(plan, store.statuses()); !pending.empty();
         pending = pending_runs(plan, store.statuses())) {
        std::size_t taken = 0;
        runner_options options = options_for(command, threads_for(command, pending.size()), err);
        options.on_taken = [&](const std::vector<const planned_run*>& mine) {
            note_runs_of_others(pending.size(), mine.size(), out);
            taken = mine.size();
            // rounds is raised below this return, so a round with nothing taken is not counted.
            if (mine.empty()) return;
            const std::size_t points = points_among(mine);
            out << "round " << ++rounds << ": " << mine.size() << " runs at " << points
                << (points == 1 ? " point" : " points") << ", on " << threads_text(threads_for(command, mine.size()))
                << std::endl;
        };
        runner_outcome outcome = execute_runs(pending, claims, store, options);
        others_hold_the_rest = taken == 0;
        if (taken == 0) break;
        const bool progressed = outcome.simulated > 0;
        add_outcome(total, std::move(outcome));
        decisions = bring_up_to_date(plan, &store);
        if (!progressed) break;
    }
    // After at least one round the totals are written, even if others hold the rest. With no
    // round, saying that all runs are in the database would be untrue while others still work on
    // them; note_runs_of_others has spoken already.
    if (rounds > 0)
        write_run_outcome(out, total, "over " + std::to_string(rounds) + (rounds == 1 ? " round" : " rounds"),
                          store.runs_held(plan), plan.runs.size(), database);
    else if (!others_hold_the_rest)
        out << "nothing to run: all " << plan.runs.size() << " runs of the study are in " << database.string() << "\n";
    out << decisions_count(decisions) << "\n";
    return total;
}

// Runs of another version may have other figures: the version changes whenever the model's results may.
void note_other_versions(result_store& store, std::ostream& out) {
    const std::size_t others = store.runs_of_other_versions(project_version());
    if (others == 0) return;
    out << "note: " << others << (others == 1 ? " run in the database comes" : " runs in the database come")
        << " from another program version than " << project_version()
        << "; summary names the points that mix versions\n";
}

// The command that takes the study up again after an interruption.
std::string resume_command(const study_location& location) {
    std::vector<std::string> words{"resmac-study", "run", location.study.string()};
    if (location.database) words.insert(words.end(), {"--db", location.database->string()});
    return shell_command(words);
}

}  // namespace

int run_study(const run_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        study_plan plan = load_plan(command.location);
        result_store store = result_store::open_for_writing(command.location.database_path());
        // A named object, so it stays in force until the lambda ends; declared after the store and
        // the plan it was given, it is destroyed before them.
        const interruption_notice on_ctrl_c(store, command.location.database_path(), plan,
                                            resume_command(command.location));
        note_other_versions(store, out);
        // The plan has to be current before the next two steps: both the judgement of other runs
        // and the removal of failed ones go by the runs it lists.
        bring_up_to_date(plan, &store);
        // Runs of another study would be mixed with this one's.
        if (const auto warning = judge_other_runs(plan, store, command.location)) err << *warning << std::endl;
        // Failed runs are removed before pending_runs looks, since a stored failure would
        // otherwise count as done.
        if (command.retry_failed) store.remove_failed(identities_of(plan));
        const runner_outcome outcome = plan.definition.precision ? run_rounds(plan, store, command, out, err)
                                                                 : run_all(plan, store, command, out, err);
        return report_shortfalls(outcome, err);
    });
}

namespace {

// The command line of `run`, before it becomes a run of the whole study or of one share.
struct run_arguments {
    run_command run;
    // 0 means that -j was not given; the option's own range starts at 1.
    int jobs = 0;
    std::string shard;
    std::filesystem::path shard_directory;
    std::string memory;
};

// --memory for either kind of run; none given: the default budget.
std::optional<double> memory_option(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return parse_memory_size(text, "--memory");
}

int run_as_asked(const run_arguments& arguments, bool progress) {
    return guarded(std::cerr, [&] {
        if (!arguments.shard.empty()) {
            // The empty braces hold the share's place until parse_share fills it. Parsing inside
            // guarded lets a bad --shard or --memory be reported like other errors.
            share_run_command share_run{arguments.run.location.study, {}, arguments.shard_directory,
                                        static_cast<unsigned>(arguments.jobs > 0 ? arguments.jobs : 1), progress,
                                        std::nullopt};
            share_run.share = parse_share(arguments.shard, "--shard");
            share_run.memory_budget = memory_option(arguments.memory);
            share_run.series = arguments.run.series;
            return run_share(share_run, std::cout, std::cerr);
        }
        run_command run = arguments.run;
        // 0 is passed on, and threads_for then takes the available cores; a share defaults to 1
        // thread above.
        run.jobs = static_cast<unsigned>(arguments.jobs);
        run.show_progress = progress;
        run.memory_budget = memory_option(arguments.memory);
        return run_study(run, std::cout, std::cerr);
    });
}

}  // namespace

void add_run_subcommand(CLI::App& program, chosen_command& chosen) {
    // Shared with the callback, because the options write into it during the parse and
    // run_as_asked reads it later.
    const auto arguments = std::make_shared<run_arguments>();
    CLI::App* command = program.add_subcommand("run", "run every run the database does not hold yet");
    add_study_location(*command, arguments->run.location);
    command->add_option("-j,--jobs", arguments->jobs, "threads to run on (default: every core; with --shard: 1)")
        ->check(CLI::Range(1, 4096));
    command->add_flag("--retry-failed", arguments->run.retry_failed, "run again the runs stored as failed");
    command->add_flag("--series", arguments->run.series,
                      "record each run's time series, which warmup, summary and plot --series read");
    command->add_option("--memory", arguments->memory,
                        "SIZE (4G, 512M, ...): the footprint estimates of the runs in flight stay within it "
                        "(default: 80% of the memory this process may use)");
    CLI::Option* shard = command->add_option("--shard", arguments->shard,
                                             "I/N: run share I (from 0) of N into a share file instead");
    CLI::Option* out = command->add_option("--out", arguments->shard_directory, "with --shard: the share files' directory");
    // excludes looks the options up by name, so --db and --retry-failed have to be added before
    // this line. A share goes into a file of its own, so options about the database do not fit it.
    shard->needs(out)->excludes("--db")->excludes("--retry-failed");
    out->needs(shard);
    command->callback([arguments, &chosen] {
        // Progress is shown when stderr is a terminal, so a log file stays free of it.
        const bool progress = ::isatty(STDERR_FILENO) != 0;
        chosen = [arguments, progress] { return run_as_asked(*arguments, progress); };
    });
}

}  // namespace resmac::study
