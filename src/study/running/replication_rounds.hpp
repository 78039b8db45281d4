#pragma once

#include <string>
#include <vector>

#include "study/plan/precision_decision.hpp"
#include "study/plan/study_plan.hpp"
#include "study/store/result_store.hpp"

namespace resmac::study {

// The decision at every point of a precision study, from the runs `store`
// holds (none without a store).
std::vector<point_decision> decide_points(const study_plan& plan, result_store* store);

// Brings the plan to the study as it stands: with a precision target every
// point gets the replications its decision needs, and the decisions are
// returned; a fixed count leaves the plan as it is and returns none.
std::vector<point_decision> bring_up_to_date(study_plan& plan, result_store* store);

// The runs of the current round: those the plan, brought up to date, needs
// and `store` does not hold (every one of them without a store).
std::vector<planned_run> current_round(study_plan& plan, result_store* store);

// "12 runs at 3 points"
std::string round_size(const std::vector<planned_run>& runs);

}  // namespace resmac::study
