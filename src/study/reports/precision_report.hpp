#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "study/plan/precision_decision.hpp"
#include "study/plan/study_plan.hpp"

namespace resmac::study {

// "reached", "stopped at max", or "pending" while the point's next batch is
// still to be run.
std::string decision_state(const point_decision& decision);

// "not judged: total_delay" for figures whose mean was 0 or not a number; "" for none.
std::string unjudged_note(const point_decision& decision);

// The largest relative half-width of the last judged batch, "-" before any.
std::string reached_text(const point_decision& decision);

// "95% half-width within 0.02 of the mean for total_delay; 5 to 100 replications in batches of 5"
std::string target_description(const precision_target& target);

// One line: how many points reached the target, stopped at max, are pending
// and have figures that cannot be judged.
std::string decisions_count(const std::vector<point_decision>& decisions);

// A table with one row per point: its swept values, n, the precision reached,
// its state and a note on the figures that could not be judged.
void print_decision_table(std::ostream& out, const study_plan& plan, const std::vector<point_decision>& decisions);

}  // namespace resmac::study
