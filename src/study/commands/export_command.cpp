/*
 * Writes the stored runs, their time series or their summary to a stream as CSV or JSON. Options
 * that do not go together are refused before the database is read, so such a refusal leaves `out`
 * empty. The series are tried first, then the summary, and plain runs are what remains. Everything
 * happens inside `guarded`, which turns an error into status 1.
 */
#include "study/commands/export_command.hpp"

#include <iostream>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "study/commands/study_results.hpp"
#include "study/reports/export.hpp"
#include "study/reports/model_beside.hpp"
#include "study/reports/series_export.hpp"
#include "study/reports/summary.hpp"

namespace resmac::study {

int export_results(const export_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        if (command.format != "csv" && command.format != "json")
            throw study_error("--format " + command.format + ": the formats are csv and json");
        if (command.distributions && !command.summary)
            throw study_error("--distributions goes with --summary (the export of runs holds every distribution)");
        // `--model --summary --distributions` is refused in both formats, although with JSON the
        // distributions would be in the summary anyway.
        if (command.model && (!command.summary || command.distributions))
            throw study_error("--model goes with --summary, without --distributions: the model stands beside the means");
        if (command.series && (command.summary || command.distributions))
            throw study_error("--series exports the runs' time series; it goes without --summary and --distributions");
        auto [plan, store, decisions, warning] = read_results(command.location);
        // Kept off `out`, where it would end up inside the exported data.
        if (warning) err << *warning << std::endl;
        const bool csv = command.format == "csv";
        if (command.series) {
            csv ? write_series_csv(out, plan, store) : write_series_json(out, plan, store);
        } else if (command.summary) {
            // The JSON summary and the CSV of distributions hold the distributions too.
            std::vector<point_summary> summaries =
                summarise(plan, store, every_figure(), !csv || command.distributions);
            // Has to come before the branches below, since each of them writes from these
            // summaries.
            attach_decisions(summaries, decisions);
            // JSON with --distributions takes the other branch, because its summary already
            // carries them.
            if (csv && command.distributions)
                write_distributions_csv(out, plan, summaries);
            else {
                std::vector<std::optional<model_prediction>> model;
                if (command.model) model = predict_points(plan);
                // Null tells the writers that no model was asked for, whereas a prediction missing
                // at one point is an empty entry in the vector. The pointer refers to `model`,
                // which must outlive the write.
                const auto* with = command.model ? &model : nullptr;
                csv ? write_summary_csv(out, plan, summaries, with) : write_summary_json(out, plan, summaries, with);
            }
        } else {
            csv ? write_runs_csv(out, plan, store) : write_runs_json(out, plan, store);
        }
        return 0;
    });
}

void add_export_subcommand(CLI::App& program, chosen_command& chosen) {
    // The options write straight into the command's fields. Sharing the object keeps it alive
    // until the chosen body runs, after this function has returned.
    const auto arguments = std::make_shared<export_command>();
    CLI::App* command = program.add_subcommand("export", "every stored run, or the summary, on standard output");
    add_study_location(*command, arguments->location);
    command->add_option("--format", arguments->format, "csv or json")->required();
    command->add_flag("--summary", arguments->summary, "export the summary instead of the runs");
    command->add_flag("--distributions", arguments->distributions,
                      "with --summary: the distributions' intervals in long form (CSV; JSON holds them always)");
    command->add_flag("--model", arguments->model,
                      "with --summary: the analytic model's regime, iterations and value of every figure");
    command->add_flag("--series", arguments->series,
                      "the time series of the runs that recorded one (run --series): long form in CSV, nested in JSON");
    command->callback(
        [arguments, &chosen] { chosen = [arguments] { return export_results(*arguments, std::cout, std::cerr); }; });
}

}  // namespace resmac::study
