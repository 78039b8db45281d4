/*
 * Defines the study argument and --db option on a CLI11 command, resolves figure names, and turns
 * a runner's outcome into messages and an exit status. The outcome's unstarted runs are described
 * first, then a closing line counts them together with the failed ones.
 */
#include "study/commands/command_support.hpp"

// The study argument and the lookups of names that several subcommands share.

#include <algorithm>

#include <CLI/CLI.hpp>

#include "study/running/memory_budget.hpp"
#include "study/running/runner.hpp"

namespace resmac::study {
namespace {

// Up to this many runs that could not be started get a line each; more get one line together.
constexpr std::size_t unstarted_lines = 3;

// Three runs get three lines; four get a single line with the range of estimates and the first
// three runs by name.
void name_unstarted_runs(const std::vector<unstarted_run>& runs, std::ostream& err) {
    if (runs.size() <= unstarted_lines) {
        for (const unstarted_run& unstarted : runs)
            err << "not started: " << describe_run(unstarted.run.parameters, unstarted.run.replication)
                << " needs an estimated " << memory_text(unstarted.estimate)
                << ", more than the memory budget (--memory); it stays pending\n";
        return;
    }
    // More than unstarted_lines runs are left at this point, so both iterators can be dereferenced
    // and the loop below stays within the vector.
    const auto [least, most] = std::minmax_element(
        runs.begin(), runs.end(), [](const unstarted_run& a, const unstarted_run& b) { return a.estimate < b.estimate; });
    err << "not started: " << runs.size() << " runs need an estimated " << memory_text(least->estimate);
    // Compares the printed texts, not the numbers, so estimates that differ by less than the text
    // shows do not give a range with equal ends.
    if (memory_text(most->estimate) != memory_text(least->estimate)) err << " to " << memory_text(most->estimate);
    err << " each, more than the memory budget (--memory); they stay pending; the first " << unstarted_lines << ": ";
    for (std::size_t i = 0; i < unstarted_lines; ++i)
        err << (i > 0 ? ", " : "") << describe_run(runs[i].run.parameters, runs[i].run.replication);
    err << "\n";
}

}  // namespace

// CLI11 writes into `location` while parsing, so it must outlive the command's parse.
void add_study_location(CLI::App& command, study_location& location) {
    command.add_option("study", location.study, "the study file (TOML)")->required();
    command.add_option("--db", location.database, "results database (default: STUDY.sqlite beside the file)");
}

figure figure_named(const std::string& name, const char* option) {
    if (auto found = find_figure(name)) return *found;
    throw study_error(std::string(option) + " " + name +
                      ": no such figure or distribution ('resmac-study figures' lists them)");
}

std::vector<figure> every_figure() {
    std::vector<figure> figures;
    for (const figure_info& info : figure_table()) figures.push_back(info.id);
    return figures;
}

int report_shortfalls(const runner_outcome& outcome, std::ostream& err) {
    name_unstarted_runs(outcome.not_started, err);
    // With nothing failed and nothing left unstarted, no line is written and the status is 0.
    if (outcome.failed == 0 && outcome.not_started.empty()) return 0;
    err << outcome.failed << (outcome.failed == 1 ? " run" : " runs") << " of this invocation failed and "
        << outcome.not_started.size() << " could not be started" << std::endl;
    return 1;
}

}  // namespace resmac::study
