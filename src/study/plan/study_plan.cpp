#include "study/plan/study_plan.hpp"

#include <cstdint>
#include <limits>

#include "cli/validation.hpp"
#include "study/plan/number_text.hpp"

namespace resmac::study {
namespace {

std::size_t point_count(const study_definition& definition) {
    std::size_t count = 1;
    for (const sweep_axis& axis : definition.axes) {
        if (count > max_study_runs / axis.values.size())
            throw study_error(definition.source + ": the sweep has more than " + std::to_string(max_study_runs) +
                              " points");
        count *= axis.values.size();
    }
    const auto replications = static_cast<std::size_t>(definition.replication_count);
    if (count > max_study_runs / replications)
        throw study_error(definition.source + ": the study has more than " + std::to_string(max_study_runs) +
                          " runs");
    return count;
}

// The cartesian product of the axes as an odometer whose last wheel turns fastest.
std::vector<study_point> expand_points(const study_definition& definition) {
    const std::size_t count = point_count(definition);
    std::vector<study_point> points;
    points.reserve(count);
    std::vector<std::size_t> wheel(definition.axes.size(), 0);
    for (std::size_t n = 0; n < count; ++n) {
        study_point point{definition.base};
        for (std::size_t a = 0; a < definition.axes.size(); ++a)
            point.values[definition.axes[a].parameter] = definition.axes[a].values[wheel[a]];
        points.push_back(point);
        for (std::size_t a = definition.axes.size(); a-- > 0;) {
            if (++wheel[a] < definition.axes[a].values.size()) break;
            wheel[a] = 0;
        }
    }
    return points;
}

void check_point(const study_plan& plan, std::size_t index) {
    const parameter_values& values = plan.points[index].values;
    const double last_seed = values[seed_index] - (plan.definition.replication_count - 1);
    if (last_seed < std::numeric_limits<std::int32_t>::min())
        throw study_error(plan.definition.source + ": " + describe_point(plan, index) + ": replication " +
                          std::to_string(plan.definition.replication_count - 1) + " would need the seed " +
                          exact_text(last_seed) + ", below the 32-bit range");
    // Seeds differ between replications, but every other check, and the sign of
    // the seed, are the same for all of them.
    if (auto rejection = first_rejection(parameters_from(values)))
        throw study_error(plan.definition.source + ": " + describe_point(plan, index) + ": " + *rejection);
}

}  // namespace

std::string describe_point(const study_plan& plan, std::size_t point) {
    std::string text = "point " + std::to_string(point);
    std::string swept;
    for (const sweep_axis& axis : plan.definition.axes)
        swept += (swept.empty() ? "" : ", ") + std::string(parameter_table()[axis.parameter].name) + " = " +
                 exact_text(plan.points[point].values[axis.parameter]);
    return swept.empty() ? text : text + " (" + swept + ")";
}

study_plan plan_study(const study_definition& definition) {
    study_plan plan{definition, expand_points(definition), {}};
    for (std::size_t p = 0; p < plan.points.size(); ++p) check_point(plan, p);
    plan.runs.reserve(plan.points.size() * static_cast<std::size_t>(definition.replication_count));
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        for (int i = 0; i < definition.replication_count; ++i) {
            parameter_values values = plan.points[p].values;
            values[seed_index] -= i;
            plan.runs.push_back({p, i, parameters_from(values)});
        }
    }
    return plan;
}

}  // namespace resmac::study
