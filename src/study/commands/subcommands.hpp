#pragma once

#include <optional>
#include <string>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// Adds every subcommand of resmac-study to the program, in the order its help
// lists them; `chosen` becomes the body of the one the command line names.
void add_subcommands(CLI::App& program, chosen_command& chosen);

// When the command line's first word is meant as a subcommand but names none:
// the line that says so and names the closest subcommand, if one is close.
std::optional<std::string> unknown_subcommand(const CLI::App& program, int argc, const char* const* argv);

}  // namespace resmac::study
