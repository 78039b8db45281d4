/*
 * Expands a study definition into concrete points and the runs to carry out at them. plan_study
 * first makes the distinct points and checks each, then lays out their runs point by point. Runs
 * refer to points by index, so the order of the points must stay fixed once runs exist. A
 * replication differs from its point only in the seed, which run_of lowers and point_index raises
 * again to find the point of a given run. When replication counts change, set_replications
 * rebuilds the list of runs.
 */
#include "study/plan/study_plan.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

#include "model/tables/validation.hpp"
#include "study/plan/number_text.hpp"
#include "study/plan/parameter_text.hpp"
#include "text/argument_messages.hpp"

namespace resmac::study {
namespace {

// The number of values of each factor: the axes of one factor turn together.
std::vector<std::size_t> factor_sizes(const study_definition& definition) {
    // An axis opens a new factor when its number equals the count of factors seen so far, so the
    // numbers must rise by one in axis order. Factors 0, 1, 1, 2 with 3, 4, 4 and 2 values give 3,
    // 4, 2.
    std::vector<std::size_t> sizes;
    for (const sweep_axis& axis : definition.axes)
        if (axis.factor == sizes.size()) sizes.push_back(axis.values.size());
    return sizes;
}

// Applies the limits to the definition itself, so they also hold for one that was not read from a
// file. No axes means one point. Every axis must have a value, since its size is a divisor.
std::size_t point_count(const study_definition& definition) {
    std::size_t count = 1;
    for (const std::size_t size : factor_sizes(definition)) {
        if (count > max_study_runs / size)
            throw study_error(definition.source + ": the sweep has more than " + std::to_string(max_study_runs) +
                              " points");
        count *= size;
    }
    const auto replications = static_cast<std::size_t>(definition.max_replications());
    if (count > max_study_runs / replications)
        throw study_error(definition.source + ": the study " + (definition.precision ? "may need" : "has") +
                          " more than " + std::to_string(max_study_runs) + " runs");
    return count;
}

// The cartesian product of the factors as an odometer whose last wheel turns
// fastest. A parameter the point's rules do not use is held at its default,
// so points that differ only in it are one point, kept where it first comes.
std::vector<study_point> expand_points(const study_definition& definition) {
    // Counted first, so that an oversized study is refused before memory is reserved for it.
    const std::size_t count = point_count(definition);
    std::vector<study_point> points;
    points.reserve(count);
    // Only a swept parameter that some rules ignore can make two points one.
    const bool may_repeat = std::any_of(definition.axes.begin(), definition.axes.end(), [](const sweep_axis& axis) {
        return parameter_table()[axis.parameter].only_for.has_value();
    });
    std::set<parameter_values> seen;
    const std::vector<std::size_t> wheel_size = factor_sizes(definition);
    std::vector<std::size_t> wheel(wheel_size.size(), 0);
    for (std::size_t n = 0; n < count; ++n) {
        study_point point{definition.base, definition.replication_count};
        // Axes of one factor read the same wheel, which is what keeps them in lock step.
        for (const sweep_axis& axis : definition.axes) point.values[axis.parameter] = axis.values[wheel[axis.factor]];
        // This has to precede the lookup in seen, which compares whole sets of values and would
        // otherwise take an unused difference for a new point.
        point.values = values_of(with_unused_at_defaults(parameters_from(point.values)));
        if (!may_repeat || seen.insert(point.values).second) points.push_back(point);
        // Advances the last wheel and carries to the one before it on overflow. Sizes 2 and 3 give
        // 00, 01, 02, 10, 11, 12. Without factors the loop does nothing and the single point is
        // the base.
        for (std::size_t f = wheel.size(); f-- > 0;) {
            if (++wheel[f] < wheel_size[f]) break;
            wheel[f] = 0;
        }
    }
    return points;
}

// Replications count the seed downwards, so the last one has the lowest. It is computed as a
// double and can pass the 32-bit limit without overflow: seed -2147483640 with 10 replications
// would end at -2147483649 and is refused.
void check_point(const study_plan& plan, std::size_t index) {
    const parameter_values& values = plan.points[index].values;
    const int last = plan.definition.max_replications() - 1;
    const double last_seed = values[index_of(parameter_id::seed)] - last;
    if (last_seed < std::numeric_limits<std::int32_t>::min())
        throw study_error(plan.definition.source + ": " + describe_point(plan, index) + ": replication " +
                          std::to_string(last) + " would need the seed " +
                          exact_text(last_seed) + ", below the 32-bit range");
    // Seeds differ between replications, but every other check, and the sign of
    // the seed, are the same for all of them.
    if (auto refused = first_refusal(parameters_from(values)))
        throw study_error(plan.definition.source + ": " + describe_point(plan, index) + ": " + refusal_line(*refused));
}

// Rebuilds the list from the current replication counts: all runs of point 0, then those of point
// 1, and so on. Clearing first makes it fit for repeated use.
void lay_out_runs(study_plan& plan) {
    std::size_t total = 0;
    for (const study_point& point : plan.points) total += static_cast<std::size_t>(point.replications);
    plan.runs.clear();
    plan.runs.reserve(total);
    for (std::size_t p = 0; p < plan.points.size(); ++p)
        for (int i = 0; i < plan.points[p].replications; ++i) plan.runs.push_back(run_of(plan, p, i));
}

}  // namespace

std::string describe_run(const run_parameters& parameters, int replication) {
    const parameter_values values = values_of(parameters);
    std::string text = "the run";
    for (const parameter_info& p : parameter_table()) {
        if (p.position == 0) continue;  // not on the simulator's command line
        text += ' ';
        text += exact_text(values[index_of(p.id)]);
    }
    const std::string rules = rules_text(values);
    if (!rules.empty()) text += " with " + rules;
    return text + " (replication " + std::to_string(replication) + ")";
}

// Shows the values the point really has, so a swept parameter that its rules do not use appears
// with its default.
std::string describe_point(const study_plan& plan, std::size_t point) {
    std::string text = "point " + std::to_string(point);
    std::string swept;
    for (const sweep_axis& axis : plan.definition.axes)
        swept += (swept.empty() ? "" : ", ") + std::string(parameter_table()[axis.parameter].name) + " = " +
                 parameter_text(axis.parameter, plan.points[point].values);
    return swept.empty() ? text : text + " (" + swept + ")";
}

// Leaves the runs empty. The plan is put together before the checks because their messages
// describe a point through it.
study_plan plan_points(const study_definition& definition) {
    study_plan plan{definition, expand_points(definition), {}};
    for (std::size_t p = 0; p < plan.points.size(); ++p) check_point(plan, p);
    return plan;
}

// Adds up the points rather than asking for the size of runs, so it also works on a plan from
// plan_points.
std::size_t run_count(const study_plan& plan) {
    std::size_t total = 0;
    for (const study_point& point : plan.points) total += static_cast<std::size_t>(point.replications);
    return total;
}

study_plan plan_study(const study_definition& definition) {
    study_plan plan = plan_points(definition);
    lay_out_runs(plan);
    return plan;
}

// Replication 0 keeps the point's seed and each further one is lower by 1: seed -7 gives -9 for
// replication 2. A point index out of range throws.
planned_run run_of(const study_plan& plan, std::size_t point, int replication) {
    parameter_values values = plan.points.at(point).values;
    values[index_of(parameter_id::seed)] -= replication;
    return {point, replication, parameters_from(values)};
}

// Works on a copy, so the given plan keeps its own counts.
study_plan full_extent(const study_plan& plan) {
    study_plan full = plan;
    set_replications(full, std::vector<int>(plan.points.size(), plan.definition.max_replications()));
    return full;
}

point_index::point_index(const study_plan& plan) : max_replications_(plan.definition.max_replications()) {
    for (std::size_t p = 0; p < plan.points.size(); ++p) points_.emplace(plan.points[p].values, p);
}

// Undoes the step of run_of: seed -9 as replication 2 leads back to -7. The match is exact, so a
// run that differs in any value, or whose replication number lies outside the study's range, has
// no point.
std::optional<std::size_t> point_index::point_of(const run_identity& run) const {
    if (run.replication < 0 || run.replication >= max_replications_) return std::nullopt;
    parameter_values key = run.values;
    key[index_of(parameter_id::seed)] += run.replication;
    const auto found = points_.find(key);
    if (found == points_.end()) return std::nullopt;
    return found->second;
}

// Requests are brought into the study's bounds: with min 5 and max 100, 3 becomes 5 and 250
// becomes 100. Under a fixed count both bounds are equal, so nothing changes. The vector needs an
// entry per point, and positions in the old list of runs no longer hold afterwards.
void set_replications(study_plan& plan, const std::vector<int>& replications) {
    for (std::size_t p = 0; p < plan.points.size(); ++p)
        plan.points[p].replications = std::clamp(replications.at(p), plan.definition.replication_count,
                                                 plan.definition.max_replications());
    lay_out_runs(plan);
}

}  // namespace resmac::study
