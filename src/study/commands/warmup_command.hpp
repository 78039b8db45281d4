#pragma once

#include <ostream>
#include <string>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `warmup STUDY [--figure NAME]`: per point, the transient its runs' stored
// time series suggest (MSER-5) against the study's transient-time.
struct warmup_command {
    study_location location;
    std::string figure = "total_delay";
};

int show_warmup(const warmup_command& command, std::ostream& out, std::ostream& err);

void add_warmup_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
