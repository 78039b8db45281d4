#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "study/study_location.hpp"
#include "study/plan/study_plan.hpp"

namespace resmac::study {

// A study with a precision target runs on a cluster round by round: `jobs` or
// `slurm` writes the round's runs, as the database decides them, to this file
// in the share directory, and every share runs its part of them; `merge` then
// says whether another round is needed.
std::filesystem::path round_file_path(const std::filesystem::path& directory);

// Writes the runs (the point and replication of each) under the study's identity.
void write_round_file(const std::filesystem::path& directory, const std::vector<planned_run>& runs,
                      const std::string& identity);

// The plan whose runs are those of the directory's round file; refuses, with
// the file and line, a file that is missing, damaged or of another study.
study_plan read_round_file(const std::filesystem::path& directory, const study_plan& plan, const std::string& identity);

// For `jobs` and `slurm`: with a precision target, writes the current round,
// as the database at `location` decides it, to the directory's round file and
// says so on `note`; false, with the reason on `note`, when no round is left.
// A study with a fixed count needs no round file: true.
bool prepare_round(const study_plan& plan, const study_location& location, const std::filesystem::path& directory,
                   std::ostream& note);

}  // namespace resmac::study
