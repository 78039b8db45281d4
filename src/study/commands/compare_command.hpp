#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `compare A B`, `compare A --db OTHER` or `compare A --model`: two result
// sets held against each other, B a study file with its database or A's own
// study read from another database; or A against the analytic model.
struct compare_command {
    study_location a;
    std::optional<study_location> b;   // none: A against the model
    std::vector<std::string> figures;  // none: every figure
    double alpha = 0.01;               // significance level of the tests, after Holm's correction
    double tolerance = 0.02;           // against the model: the largest relative difference accepted
};

// Exits 0 when no difference is significant (against the model: none
// exceeds the tolerance), 1 when some is, and compare_failed when the
// comparison could not be made, so that a script tells a regression from a fault.
inline constexpr int compare_failed = 2;
int compare_studies(const compare_command& command, std::ostream& out, std::ostream& err);

void add_compare_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
