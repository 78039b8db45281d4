#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `summary STUDY`: mean, confidence half-width and n of the named figures and
// distributions (every figure when none is named) at each point; with
// `with_model`, the analytic model's value beside each figure.
int show_summary(const study_location& location, const std::vector<std::string>& figures, std::ostream& out,
                 std::ostream& err, bool with_model = false);

void add_summary_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
