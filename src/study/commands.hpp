#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "study/plan/study_plan.hpp"
#include "study/store/result_store.hpp"

namespace resmac::study {

// The study file and its results database (STUDY.sqlite beside the file
// unless another is named).
struct study_location {
    std::filesystem::path study;
    std::optional<std::filesystem::path> database;
    std::filesystem::path database_path() const;
};

// The study's plan, read from its file; a study_error when it cannot be run.
study_plan load_plan(const study_location& location);
// The study's results database for reading; a store_error that says to run
// the study first when there is none.
result_store open_results(const study_location& location);

struct run_command {
    study_location location;
    unsigned jobs = 0;  // 0: every core this process may use
    bool retry_failed = false;
    bool show_progress = false;
    std::optional<double> memory_budget;  // bytes; default: 80 % of the usable memory
};

struct export_command {
    study_location location;
    std::string format;  // "csv" or "json"
    bool summary = false;
    bool distributions = false;  // with `summary` and CSV: the distributions in long form
};

struct plot_command {
    study_location location;
    std::string x;
    std::string y;
    std::optional<std::string> by;
    std::vector<std::string> where;  // NAME=VALUE
    std::filesystem::path output;
    bool no_title = false;
    bool log_x = false;
    bool log_y = false;
    std::optional<std::string> size;                // W,H
    std::string font;                               // "Name,points"
    std::optional<std::filesystem::path> keep_script;  // where to keep the gnuplot script
};

struct runner_outcome;
// Names on `err` each run of this invocation that could not be started, and
// says how many failed or were not started; returns 1 when any did, else 0.
int report_shortfalls(const runner_outcome& outcome, std::ostream& err);

// Each command writes its result to `out` and any error as one line to `err`,
// and returns the exit status: 0 on success, 1 on any error.
int run_study(const run_command& command, std::ostream& out, std::ostream& err);
// With `shares`, also counts the records in that directory's share files that
// the database does not hold yet.
int show_status(const study_location& location, const std::optional<std::filesystem::path>& shares,
                std::ostream& out, std::ostream& err);
int show_summary(const study_location& location, const std::vector<std::string>& figures, std::ostream& out,
                 std::ostream& err);
int export_results(const export_command& command, std::ostream& out, std::ostream& err);
int draw_plot(const plot_command& command, std::ostream& out, std::ostream& err);
int list_figures(std::ostream& out);

}  // namespace resmac::study
