#pragma once

#include <ostream>
#include <vector>

#include "model/core/results.hpp"
#include "study/plan/study_plan.hpp"
#include "study/reports/model_beside.hpp"
#include "study/reports/summary.hpp"

namespace resmac::study {

// The summary as an aligned text table: the point, its swept values, the runs
// done, then for each chosen figure its mean, 95% half-width ("ci95") and n.
// In a precision study, the precision reached follows the runs, and a last
// column flags points that stopped at max, are pending or have figures that
// could not be judged. With the model's predictions, each figure also shows
// the model's value, its relative difference from the mean and "*" in column
// "out" where it lies outside the 95% interval; "-" where the model does not
// cover the figure.
void print_summary_table(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                         const std::vector<figure>& figures,
                         const std::vector<std::optional<model_prediction>>* model = nullptr);

// A distribution's summary in long form: a heading with its name and label,
// then one row per point and index (and re-attempt for the frame offsets)
// with the mean, 95% half-width and n.
void print_distribution_table(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                              distribution d);

}  // namespace resmac::study
