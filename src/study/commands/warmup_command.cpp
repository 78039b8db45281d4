/*
 * Judges how long a study's runs take to settle, from their stored time series, and prints the
 * result as one table. The figure name is looked up before any result is read, so an unknown
 * --figure stops the command early. The table goes to out, while the warning from reading and the
 * note on short series go to err. Registration merely prepares this work: parsing stores a
 * callable in chosen, and the judgement happens when that callable is invoked.
 */
#include "study/commands/warmup_command.hpp"

#include <algorithm>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "study/commands/study_results.hpp"
#include "study/reports/warmup.hpp"
#include "study/statistics/truncation.hpp"

namespace resmac::study {

int show_warmup(const warmup_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        const series_figure* figure = find_series_figure(command.figure);
        if (figure == nullptr)
            throw study_error("--figure " + command.figure + ": the figures of a time series are " +
                              series_figure_names());
        auto [plan, store, decisions, warning] = read_results(command.location);
        if (warning) err << *warning << std::endl;
        const std::vector<point_warmup> points = judge_warmup(plan, store, *figure);
        if (points.empty())
            throw study_error("no run of the study has a time series: run it with resmac-study run --series "
                              "(runs held already keep none; a new database, or --db, runs them again)");
        print_warmup_table(out, plan, points);
        std::size_t fewest = points.front().averaged.size();
        // The note is about the shortest first series of averages across the points, since that
        // one has the least to judge by.
        for (const point_warmup& w : points) fewest = std::min(fewest, w.averaged.size());
        // Integer division counts whole batches: with batches of 5, a series of 52 intervals
        // counts as 10.
        if (fewest / mser_batch < reliable_batches)
            err << "note: a series of " << fewest / mser_batch << " batches of " << mser_batch
                << " intervals is short for MSER-5, whose minimum wanders over a flat tail; " << reliable_batches
                << " or more (a smaller series_frames) make the suggestions steadier" << std::endl;
        return 0;
    });
}

void add_warmup_subcommand(CLI::App& program, chosen_command& chosen) {
    // The option bindings and the stored command both use this object after the function has
    // returned, so it is shared and each lambda holds a copy of the pointer.
    const auto arguments = std::make_shared<warmup_command>();
    CLI::App* command =
        program.add_subcommand("warmup", "the transient each point's time series suggest (MSER-5), and lag-1 of its batches");
    add_study_location(*command, arguments->location);
    command->add_option("--figure", arguments->figure,
                        "the series judged: total_delay (default), contention_prob or queued");
    command->callback(
        [arguments, &chosen] { chosen = [arguments] { return show_warmup(*arguments, std::cout, std::cerr); }; });
}

}  // namespace resmac::study
