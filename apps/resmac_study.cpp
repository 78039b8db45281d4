#include <unistd.h>

#include <functional>
#include <iostream>

#include <CLI/CLI.hpp>

#include "console/standard_output.hpp"
#include "study/commands.hpp"

namespace {

using namespace resmac::study;

void add_location(CLI::App& command, study_location& location) {
    command.add_option("study", location.study, "the study file (TOML)")->required();
    command.add_option("--db", location.database, "results database (default: STUDY.sqlite beside the file)");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"resmac-study: sweeps of resmac runs with replications, kept in SQLite, summarised and plotted"};
    app.require_subcommand(1);
    std::function<int()> chosen;

    run_command run;
    int jobs = 0;
    CLI::App* run_app = app.add_subcommand("run", "run every run the database does not hold yet");
    add_location(*run_app, run.location);
    run_app->add_option("-j,--jobs", jobs, "threads to run on (default: every core)")->check(CLI::Range(1, 4096));
    run_app->add_flag("--retry-failed", run.retry_failed, "run again the runs stored as failed");
    run_app->callback([&] {
        run.jobs = static_cast<unsigned>(jobs);
        run.show_progress = ::isatty(STDERR_FILENO) != 0;
        chosen = [&] { return run_study(run, std::cout, std::cerr); };
    });

    study_location status;
    CLI::App* status_app = app.add_subcommand("status", "count the runs done, pending and failed");
    add_location(*status_app, status);
    status_app->callback([&] { chosen = [&] { return show_status(status, std::cout, std::cerr); }; });

    study_location summary;
    std::vector<std::string> figures;
    CLI::App* summary_app = app.add_subcommand("summary", "mean, 95% confidence half-width and n for each point");
    add_location(*summary_app, summary);
    summary_app->add_option("--figure", figures, "figures to show, repeatable or comma-separated (default: all)")
        ->delimiter(',')
        ->allow_extra_args(false);
    summary_app->callback([&] { chosen = [&] { return show_summary(summary, figures, std::cout, std::cerr); }; });

    export_command exporting;
    CLI::App* export_app = app.add_subcommand("export", "every stored run, or the summary, on standard output");
    add_location(*export_app, exporting.location);
    export_app->add_option("--format", exporting.format, "csv or json")->required();
    export_app->add_flag("--summary", exporting.summary, "export the summary instead of the runs");
    export_app->callback([&] { chosen = [&] { return export_results(exporting, std::cout, std::cerr); }; });

    plot_command plot;
    CLI::App* plot_app = app.add_subcommand("plot", "draw a figure against a swept parameter with gnuplot");
    add_location(*plot_app, plot.location);
    plot_app->add_option("--x", plot.x, "swept parameter on the x axis")->required();
    plot_app->add_option("--y", plot.y, "figure on the y axis")->required();
    plot_app->add_option("--by", plot.by, "swept parameter with one line per value");
    plot_app->add_option("--where", plot.where, "NAME=VALUE: the value of another swept parameter (repeatable)")
        ->allow_extra_args(false);
    plot_app->add_option("-o,--output", plot.output, "FILE.png, FILE.svg or FILE.pdf")->required();
    plot_app->add_flag("--no-title", plot.no_title, "draw no title (a paper's caption says it)");
    plot_app->add_flag("--logx", plot.log_x, "logarithmic x axis");
    plot_app->add_flag("--logy", plot.log_y, "logarithmic y axis");
    plot_app->add_option("--size", plot.size, "W,H: pixels for PNG and SVG (960,640), inches for PDF (6,4)");
    plot_app->add_option("--font", plot.font, "\"Name,points\", e.g. \"Helvetica,10\"");
    plot_app->add_option("--keep-script", plot.keep_script, "FILE: keep the gnuplot script, data inline, to run by hand");
    plot_app->callback([&] { chosen = [&] { return draw_plot(plot, std::cout, std::cerr); }; });

    CLI::App* figures_app = app.add_subcommand("figures", "list the figure names with label and unit");
    figures_app->callback([&] { chosen = [] { return list_figures(std::cout); }; });

    int exit_status = 0;
    try {
        app.parse(argc, argv);
        exit_status = chosen();
    } catch (const CLI::ParseError& error) {
        exit_status = app.exit(error);
    }
    return resmac::finish_standard_output("resmac-study", exit_status);
}
