#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `merge`: the share files of some directories into the study's database.
struct merge_command {
    study_location location;
    std::vector<std::filesystem::path> directories;
};

int merge_shares(const merge_command& command, std::ostream& out, std::ostream& err);

void add_merge_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
