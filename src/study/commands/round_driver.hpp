#pragma once

#include <filesystem>
#include <functional>
#include <ostream>

#include "study/study_location.hpp"

namespace resmac::study {

// Runs the shares of the round in the share directory and returns when every
// one has ended, one way or another (GNU parallel here, a Slurm job array).
using share_runner = std::function<void(int round)>;

// One command for a study on a cluster: writes the round (every run for a
// fixed count), has `run_shares` run its shares, merges the share directory
// into the database and, with a precision target, decides the next round,
// until none is left. A round whose runs are not all in the database after
// its merge stops the rounds with an error that points to the tasks' output.
// Returns the exit status.
int drive_rounds(const study_location& location, const std::filesystem::path& directory,
                 const share_runner& run_shares, std::ostream& out, std::ostream& err);

}  // namespace resmac::study
