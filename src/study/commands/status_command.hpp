#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `status STUDY`: the runs done, pending and failed. With `shares`, also
// counts the records in that directory's share files that the database does
// not hold yet.
int show_status(const study_location& location, const std::optional<std::filesystem::path>& shares,
                std::ostream& out, std::ostream& err);

void add_status_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
