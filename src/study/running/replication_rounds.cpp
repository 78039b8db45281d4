/*
 * Works out how many replications each point of a precision study needs and which runs are still
 * to be done. decide_points sorts the stored figures by point and replication and has each point
 * judged; bring_up_to_date sets the resulting counts in the plan; current_round then picks the
 * planned runs that have no stored status. Calling it again once more results are stored judges
 * the points afresh. A null store counts as an empty one.
 */
#include "study/running/replication_rounds.hpp"

#include <limits>
#include <map>
#include <set>

namespace resmac::study {

std::vector<point_decision> decide_points(const study_plan& plan, result_store* store) {
    // Throws when the plan has no precision target; bring_up_to_date checks for one before
    // calling.
    const precision_target& target = plan.definition.precision.value();
    std::vector<std::vector<replication_values>> held(plan.points.size());
    if (store != nullptr) {
        const point_index points(plan);
        store->visit_figures(target.figures, [&](const run_identity& run, run_status status,
                                                 const std::vector<double>& values) {
            const std::optional<std::size_t> point = points.point_of(run);
            if (!point) return;
            std::vector<replication_values>& replications = held[*point];
            const auto i = static_cast<std::size_t>(run.replication);
            // Rows need not come in replication order: if replication 3 comes first, the list
            // grows to four entries and only the last is marked as stored.
            if (replications.size() <= i) replications.resize(i + 1);
            replications[i].stored = true;
            replications[i].figures = values;
            // A failed run holds no figures, whatever its row says.
            if (status == run_status::failed)
                replications[i].figures.assign(values.size(), std::numeric_limits<double>::quiet_NaN());
        });
    }
    std::vector<point_decision> decisions;
    decisions.reserve(plan.points.size());
    // Points without stored runs are judged too, on an empty list, so the decisions match the
    // plan's points index by index.
    for (const std::vector<replication_values>& replications : held) decisions.push_back(decide_point(target, replications));
    return decisions;
}

std::vector<point_decision> bring_up_to_date(study_plan& plan, result_store* store) {
    if (!plan.definition.precision) return {};
    std::vector<point_decision> decisions = decide_points(plan, store);
    std::vector<int> replications;
    replications.reserve(decisions.size());
    for (const point_decision& decision : decisions) replications.push_back(decision.replications);
    set_replications(plan, replications);
    return decisions;
}

std::vector<planned_run> current_round(study_plan& plan, result_store* store) {
    bring_up_to_date(plan, store);
    const std::map<run_identity, run_status> held = store != nullptr ? store->statuses() : std::map<run_identity, run_status>{};
    std::vector<planned_run> pending;
    for (const planned_run& run : plan.runs)
        if (held.count(run.identity()) == 0) pending.push_back(run);
    return pending;
}

std::string round_size(const std::vector<planned_run>& runs) {
    // The set counts each point once: runs at points 2, 2 and 5 read "3 runs at 2 points".
    std::set<std::size_t> points;
    for (const planned_run& run : runs) points.insert(run.point);
    return std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs") + " at " +
           std::to_string(points.size()) + (points.size() == 1 ? " point" : " points");
}

}  // namespace resmac::study
