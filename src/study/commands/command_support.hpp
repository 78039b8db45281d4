#pragma once

#include <string>
#include <vector>

#include "study/command_guard.hpp"
#include "study/commands.hpp"

// What several subcommands of resmac-study share beyond commands.hpp.
namespace resmac::study {

// The study's points without its list of runs, for the readers, which go
// point by point.
study_plan load_points(const study_location& location);

// The figure or distribution of that name; a study_error naming `option`
// and pointing to `resmac-study figures` when there is none.
figure figure_named(const std::string& name, const char* option);

// Every figure, in the table's order.
std::vector<figure> every_figure();

}  // namespace resmac::study
