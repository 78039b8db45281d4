#pragma once

#include <ostream>

#include "study/plan/study_plan.hpp"
#include "study/store/result_store.hpp"

namespace resmac::study {

// The stored time series of the plan's runs, in plan order, runs without one
// left out. CSV in long form: one row per run and interval with point, the
// parameters, replication, interval, start (s), departed, total_delay_sum (s),
// requests, collided and queued. JSON nested: {"study": ..., "series": [one
// object per run with its point, parameters, replication, frames_per_interval,
// interval_duration and its intervals, each an object of the same names]}.
void write_series_csv(std::ostream& out, const study_plan& plan, result_store& store);
void write_series_json(std::ostream& out, const study_plan& plan, result_store& store);

}  // namespace resmac::study
