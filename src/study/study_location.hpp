#pragma once

#include <filesystem>
#include <optional>

#include "study/plan/study_plan.hpp"
#include "study/store/result_store.hpp"

namespace resmac::study {

// The study file and its results database (STUDY.sqlite beside the file
// unless another is named).
struct study_location {
    std::filesystem::path study;
    std::optional<std::filesystem::path> database;
    std::filesystem::path database_path() const;
};

// The study's plan, read from its file; a study_error when it cannot be run.
study_plan load_plan(const study_location& location);
// The study's points without its list of runs, for the readers, which go
// point by point.
study_plan load_points(const study_location& location);
// The study's results database for reading; a store_error that says to run
// the study first when there is none.
result_store open_results(const study_location& location);

}  // namespace resmac::study
