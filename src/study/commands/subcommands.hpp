#pragma once

#include "study/commands/command_support.hpp"

namespace resmac::study {

// Adds every subcommand of resmac-study to the program, in the order its help
// lists them; `chosen` becomes the body of the one the command line names.
void add_subcommands(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
