#pragma once

#include <ostream>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `figures`: the figure and distribution names with their unit and label.
int list_figures(std::ostream& out);

void add_figures_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
