#include <unistd.h>

#include <functional>
#include <iostream>

#include <CLI/CLI.hpp>

#include "console/standard_output.hpp"
#include "version/version_line.hpp"
#include "study/cluster/cluster_commands.hpp"
#include "study/commands.hpp"
#include "study/running/memory_budget.hpp"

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
    app.set_version_flag("--version", resmac::version_line("resmac-study"));
    std::function<int()> chosen;

    run_command run;
    int jobs = 0;
    std::string shard;
    std::filesystem::path shard_directory;
    std::string memory;
    CLI::App* run_app = app.add_subcommand("run", "run every run the database does not hold yet");
    add_location(*run_app, run.location);
    run_app->add_option("-j,--jobs", jobs, "threads to run on (default: every core; with --shard: 1)")
        ->check(CLI::Range(1, 4096));
    run_app->add_flag("--retry-failed", run.retry_failed, "run again the runs stored as failed");
    run_app->add_option("--memory", memory,
                        "SIZE (4G, 512M, ...): the footprint estimates of the runs in flight stay within it "
                        "(default: 80% of the memory this process may use)");
    CLI::Option* shard_option =
        run_app->add_option("--shard", shard, "I/N: run share I (from 0) of N into a share file instead");
    CLI::Option* out_option = run_app->add_option("--out", shard_directory, "with --shard: the share files' directory");
    shard_option->needs(out_option)->excludes("--db")->excludes("--retry-failed");
    out_option->needs(shard_option);
    run_app->callback([&] {
        const bool progress = ::isatty(STDERR_FILENO) != 0;
        if (!shard.empty()) {
            chosen = [&, progress] {
                share_run_command share_run{run.location.study, {}, shard_directory,
                                            static_cast<unsigned>(jobs > 0 ? jobs : 1), progress, std::nullopt};
                try {
                    share_run.share = parse_share(shard, "--shard");
                    if (!memory.empty()) share_run.memory_budget = parse_memory_size(memory, "--memory");
                } catch (const std::exception& error) {
                    std::cerr << error.what() << std::endl;
                    return 1;
                }
                return run_share(share_run, std::cout, std::cerr);
            };
            return;
        }
        run.jobs = static_cast<unsigned>(jobs);
        run.show_progress = progress;
        chosen = [&] {
            try {
                if (!memory.empty()) run.memory_budget = parse_memory_size(memory, "--memory");
            } catch (const std::exception& error) {
                std::cerr << error.what() << std::endl;
                return 1;
            }
            return run_study(run, std::cout, std::cerr);
        };
    });

    study_location status;
    std::optional<std::filesystem::path> status_shares;
    CLI::App* status_app = app.add_subcommand("status", "count the runs done, pending and failed");
    add_location(*status_app, status);
    status_app->add_option("--out", status_shares, "also count the records of this directory's share files");
    status_app->callback(
        [&] { chosen = [&] { return show_status(status, status_shares, std::cout, std::cerr); }; });

    jobs_command job_lines;
    CLI::App* jobs_app = app.add_subcommand("jobs", "print one command line per share, for GNU parallel");
    jobs_app->add_option("study", job_lines.study, "the study file (TOML)")->required();
    jobs_app->add_option("--shards", job_lines.shares, "number of shares")->required()->check(CLI::Range(1, 1000000));
    jobs_app->add_option("--out", job_lines.directory, "directory of the share files")->required();
    jobs_app->add_option("--db", job_lines.database,
                         "with a precision target: the database that decides the round (default: STUDY.sqlite)");
    jobs_app->add_option("--threads-per-share", job_lines.threads_per_share, "-j of each share (default 1)")
        ->check(CLI::Range(1, 4096));
    jobs_app->callback([&] { chosen = [&] { return print_jobs(job_lines, std::cout, std::cerr); }; });

    slurm_command slurm;
    CLI::App* slurm_app = app.add_subcommand("slurm", "write a Slurm job-array script with one task per share");
    slurm_app->add_option("study", slurm.study, "the study file (TOML)")->required();
    slurm_app->add_option("--shards", slurm.shares, "number of shares, one array task each (at most 1000)")
        ->required()
        ->check(CLI::Range(1, 1000));
    slurm_app->add_option("--out", slurm.directory, "directory of the script, the share files and task output")
        ->required();
    slurm_app->add_option("--db", slurm.database,
                          "with a precision target: the database that decides the round (default: STUDY.sqlite)");
    slurm_app->add_option("--partition", slurm.partition, "Slurm partition");
    slurm_app->add_option("--time", slurm.time_limit, "time limit of each task, as Slurm writes it");
    slurm_app->add_option("--cpus-per-task", slurm.cpus_per_task, "CPUs, and so threads, of each task (default 1)")
        ->check(CLI::Range(1, 4096));
    slurm_app->add_flag("--submit", slurm.submit, "submit the script with sbatch and print the job id");
    slurm_app->callback([&] { chosen = [&] { return write_slurm_job(slurm, std::cout, std::cerr); }; });

    merge_command merge;
    CLI::App* merge_app = app.add_subcommand("merge", "import the records of share files into the database");
    add_location(*merge_app, merge.location);
    merge_app->add_option("directories", merge.directories, "directories of share files")->required();
    merge_app->callback([&] { chosen = [&] { return merge_shares(merge, std::cout, std::cerr); }; });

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
    export_app->add_flag("--distributions", exporting.distributions,
                         "with --summary: the distributions' intervals in long form (CSV; JSON holds them always)");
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
