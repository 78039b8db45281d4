#pragma once

// The analytic model beside a study's simulated points: its prediction for
// each point and how each figure's prediction stands against the
// replications' interval.

#include <optional>
#include <vector>

#include "analytic/model_prediction.hpp"
#include "study/plan/study_plan.hpp"
#include "study/statistics/t_interval.hpp"

namespace resmac::study {

// The model's prediction at every point of the plan, in point order; none at
// a point with more users than the model takes.
std::vector<std::optional<model_prediction>> predict_points(const study_plan& plan);

struct model_check {
    std::optional<double> value;    // none where the model does not cover the figure
    double relative_difference;     // (model - mean) / |mean|; NaN without a value or a mean
    bool outside_interval = false;  // the value lies outside mean -/+ the 95% half-width
};

model_check check_model(const interval& simulated, std::optional<double> model);

}  // namespace resmac::study
