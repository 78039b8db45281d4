/*
 * Computes the analytic prediction for each point of a plan and compares single predictions with
 * simulated intervals, using NaN where there is nothing to compare.
 */
#include "study/reports/model_beside.hpp"

#include <cmath>
#include <limits>

#include "model/run/rule_dispatch.hpp"

namespace resmac::study {

// Points without a prediction still get an entry, so the result can be indexed by point number, as
// plot_lines does.
std::vector<std::optional<model_prediction>> predict_points(const study_plan& plan) {
    std::vector<std::optional<model_prediction>> predictions;
    for (const study_point& point : plan.points) {
        const run_parameters p = parameters_from(point.values);
        // The analytic model is that of the default rules; other rules get no prediction.
        if (p.num_users <= largest_model_users && uses_model_rules(p))
            predictions.push_back(predict(p));
        else
            predictions.push_back(std::nullopt);
    }
    return predictions;
}

double relative_difference(double model, double mean) {
    if (!std::isfinite(mean)) return std::numeric_limits<double>::quiet_NaN();
    // Division by a zero mean is avoided: equal values differ by 0, others by an infinity with the
    // model's sign.
    if (mean == 0) return model == 0 ? 0.0 : std::copysign(std::numeric_limits<double>::infinity(), model);
    return (model - mean) / std::abs(mean);
}

model_check check_model(const interval& simulated, std::optional<double> model) {
    model_check check{model, std::numeric_limits<double>::quiet_NaN(), false};
    if (!model) return check;
    check.relative_difference = relative_difference(*model, simulated.mean);
    // An unknown half-width counts as 0, so any difference from a finite mean is then outside.
    const double half_width = std::isnan(simulated.half_width) ? 0.0 : simulated.half_width;
    check.outside_interval = std::isfinite(simulated.mean) && std::abs(*model - simulated.mean) > half_width;
    return check;
}

}  // namespace resmac::study
