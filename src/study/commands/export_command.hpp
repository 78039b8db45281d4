#pragma once

#include <ostream>
#include <string>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `export`: every stored run, or the summary, as CSV or JSON.
struct export_command {
    study_location location;
    std::string format;  // "csv" or "json"
    bool summary = false;
    bool distributions = false;  // with `summary` and CSV: the distributions in long form
    bool model = false;          // with `summary`: the analytic model's value beside each figure
    bool series = false;         // the runs' stored time series instead
};

int export_results(const export_command& command, std::ostream& out, std::ostream& err);

void add_export_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
