/*
 * Prints a study's results as tables: one for the chosen figures and one for each chosen
 * distribution. `show_summary` sorts the requested names into these two kinds, reads the results,
 * summarises each point and attaches the precision decisions before it prints. Warnings go to
 * `err` ahead of the tables, so `out` carries nothing but results.
 */
#include "study/commands/summary_command.hpp"

#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "study/commands/study_results.hpp"
#include "study/reports/distribution_table.hpp"
#include "study/reports/model_beside.hpp"
#include "study/reports/summary.hpp"
#include "study/reports/summary_table.hpp"
#include "study/reports/warmup.hpp"

namespace resmac::study {
namespace {

// The store names points by their values, the plan by position, so each is searched for in the
// plan; a point the plan does not have gives no warning. The versions are joined as in "1.2, 1.3".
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

// Judged on the delay, which takes longest to settle of the series' figures.
void warn_of_short_warmup(const study_plan& plan, result_store& store, std::ostream& err) {
    // The result is dereferenced without a test, so this name has to remain one that
    // `find_series_figure` knows.
    const series_figure& delay = *find_series_figure("total_delay");
    for (const std::string& line : warmup_warnings(plan, judge_warmup(plan, store, delay), delay)) err << line << "\n";
}

}  // namespace

int show_summary(const study_location& location, const std::vector<std::string>& figures, std::ostream& out,
                 std::ostream& err, bool with_model) {
    return guarded(err, [&] {
        std::vector<figure> chosen;
        std::vector<distribution> distributions;
        for (const std::string& name : figures) {
            // Distributions are tried first; a name that is none of them is taken as a figure. All
            // names are resolved before the database is opened.
            if (auto found = find_distribution(name))
                distributions.push_back(*found);
            else
                chosen.push_back(figure_named(name, "--figure"));
        }
        // The test is on the request, not on `chosen`: with distributions alone `chosen` is empty
        // too, and then no table of figures may appear.
        if (figures.empty()) chosen = every_figure();
        // The names bind by position to the members of `study_results`, so a change of their order
        // there has to be followed here.
        auto [plan, store, decisions, warning] = read_results(location);
        if (warning) err << *warning << std::endl;
        // The last argument is true only when at least one distribution was asked for.
        std::vector<point_summary> summaries = summarise(plan, store, chosen, !distributions.empty());
        attach_decisions(summaries, decisions);
        warn_of_mixed_versions(plan, store, err);
        warn_of_short_warmup(plan, store, err);
        if (!chosen.empty()) {
            if (with_model) {
                // The model is evaluated only on request; without it the table is printed with no
                // predictions passed.
                const std::vector<std::optional<model_prediction>> model = predict_points(plan);
                print_summary_table(out, plan, summaries, chosen, &model);
            } else {
                print_summary_table(out, plan, summaries, chosen);
            }
        }
        for (std::size_t d = 0; d < distributions.size(); ++d) {
            // A blank line separates tables and never comes first: two distributions without
            // figures get one between them, while after a table of figures each distribution has
            // one before it.
            if (!chosen.empty() || d > 0) out << "\n";
            print_distribution_table(out, plan, summaries, distributions[d]);
        }
        return 0;
    });
}

void add_summary_subcommand(CLI::App& program, chosen_command& chosen) {
    struct summary_arguments {
        study_location location;
        std::vector<std::string> figures;
        bool model = false;
    };
    const auto arguments = std::make_shared<summary_arguments>();
    CLI::App* command = program.add_subcommand("summary", "mean, 95% confidence half-width and n for each point");
    add_study_location(*command, arguments->location);
    // "a,b" is split into two names, and each `--figure` takes a single argument. Otherwise a list
    // option would go on to swallow the words after it, such as the study file in "--figure a
    // study.toml".
    command->add_option("--figure", arguments->figures, "figures to show, repeatable or comma-separated (default: all)")
        ->delimiter(',')
        ->allow_extra_args(false);
    command->add_flag("--model", arguments->model,
                      "beside each figure the analytic model's value, its relative difference from the mean, and * "
                      "where it lies outside the 95% interval");
    // The body is only stored here; it copies the shared pointer, so the arguments are still there
    // when it runs after parsing.
    command->callback([arguments, &chosen] {
        chosen = [arguments] {
            return show_summary(arguments->location, arguments->figures, std::cout, std::cerr, arguments->model);
        };
    });
}

}  // namespace resmac::study
