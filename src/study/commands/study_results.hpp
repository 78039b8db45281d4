#pragma once

#include <optional>
#include <string>
#include <vector>

#include "study/study_location.hpp"
#include "study/plan/precision_decision.hpp"

namespace resmac::study {

// What every reader of a study starts from: the study's points brought up to
// date with the runs the database holds, and that database.
struct study_results {
    study_plan plan;
    result_store store;
    std::vector<point_decision> decisions;  // a precision study's, else none
    // Set when the database also holds runs at points that are not in the
    // study as it stands: the line to show before the results, which leave
    // them out.
    std::optional<std::string> warning;
};

// Opens the study's results for reading; a store_error when there are none,
// or when every run the database holds belongs to another study.
study_results read_results(const study_location& location);

// The same judgement for a plan already brought up to date: throws a
// store_error when `store` holds runs and none of them is at a point of the
// plan, and returns the warning line when some of them are not.
std::optional<std::string> judge_other_runs(const study_plan& plan, result_store& store,
                                            const study_location& location);

}  // namespace resmac::study
