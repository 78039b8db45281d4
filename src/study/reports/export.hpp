#pragma once

#include <ostream>
#include <vector>

#include "study/store/result_store.hpp"
#include "study/plan/study_plan.hpp"
#include "study/reports/summary.hpp"

namespace resmac::study {

// Every stored run of the plan, in plan order: point, the eleven arguments,
// replication, status, version, timing, every figure and the distributions.
void write_runs_csv(std::ostream& out, const study_plan& plan, const std::vector<run_record>& stored);
void write_runs_json(std::ostream& out, const study_plan& plan, const std::vector<run_record>& stored);

// One row per point: the eleven arguments (with the seed of replication 0),
// the run counts, and for every figure its mean, 95% half-width and n.
void write_summary_csv(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries);
void write_summary_json(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries);

}  // namespace resmac::study
