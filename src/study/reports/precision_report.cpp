/*
 * Turns the decisions of a study with a precision target into text: short cells, one-line
 * descriptions and a table by point. The cell functions each read a single decision, and the table
 * calls them in column order for every point. They keep no state, so other reports can call them
 * on their own and show the same wording.
 */
#include "study/reports/precision_report.hpp"

#include "study/plan/parameter_text.hpp"

#include <algorithm>

#include "study/plan/number_text.hpp"
#include "study/reports/aligned_table.hpp"

namespace resmac::study {
namespace {

// Joins the names as prose, choosing the separator by position: three figures give "a, b and c",
// two give "a and b", one gives its bare name and an empty list gives "".
std::string figure_names(const std::vector<figure>& figures) {
    std::string names;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        if (i > 0) names += i + 1 == figures.size() ? " and " : ", ";
        names += figure_row(figures[i]).name;
    }
    return names;
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Settled is tested first, so a point with batches still to run reads as pending whatever its
// other flag says.
std::string decision_state(const point_decision& decision) {
    if (!decision.settled) return "pending";
    return decision.stopped_at_max ? "stopped at max" : "reached";
}

std::string unjudged_note(const point_decision& decision) {
    if (decision.unjudged.empty()) return "";
    std::string names;
    for (figure f : decision.unjudged) names += (names.empty() ? "" : ", ") + std::string(figure_row(f).name);
    return "not judged: " + names;
}

// The judged count decides, not the value of reached, so a point without a judged batch cannot
// show a number that looks measured.
std::string reached_text(const point_decision& decision) {
    return decision.judged == 0 ? "-" : report_text(decision.reached);
}

std::string target_description(const precision_target& target) {
    return "95% half-width within " + exact_text(target.relative_half_width) + " of the mean for " +
           figure_names(target.figures) + "; " + std::to_string(target.min) + " to " + std::to_string(target.max) +
           " replications in batches of " + std::to_string(target.batch);
}

std::string decisions_count(const std::vector<point_decision>& decisions) {
    // count_if returns a signed difference, hence the cast before the counts are printed as sizes.
    const auto count = [&](auto predicate) {
        return static_cast<std::size_t>(std::count_if(decisions.begin(), decisions.end(), predicate));
    };
    // Reached excludes points that ended at the maximum. With 10 points, 6 settled on target, 1
    // settled at the maximum and 3 unsettled, the line reads "6 of 10 reached the target, 1
    // stopped at max, 3 pending".
    const std::size_t reached = count([](const point_decision& d) { return d.settled && !d.stopped_at_max; });
    const std::size_t at_max = count([](const point_decision& d) { return d.stopped_at_max; });
    const std::size_t pending = count([](const point_decision& d) { return !d.settled; });
    // Counted independently of the state, so a point here is also in one of the counts above.
    const std::size_t unjudged = count([](const point_decision& d) { return !d.unjudged.empty(); });
    std::string line = "points: " + std::to_string(reached) + " of " + std::to_string(decisions.size()) +
                       " reached the target, " + std::to_string(at_max) + " stopped at max, " +
                       std::to_string(pending) + " pending";
    if (unjudged > 0)
        line += "; " + counted(unjudged, "point has", "points have") +
                " a figure whose mean is 0 or not a number, not judged";
    return line;
}

void print_decision_table(std::ostream& out, const study_plan& plan, const std::vector<point_decision>& decisions) {
    table_row header{"point"};
    for (const sweep_axis& axis : plan.definition.axes) header.emplace_back(parameter_table()[axis.parameter].name);
    for (const char* column : {"n", "precision", "state", "note"}) header.emplace_back(column);
    std::vector<table_row> rows{header};
    // Decisions are matched to points by position: they must be in plan order and no more numerous
    // than the plan's points. Cells are pushed in the same order as the header's columns.
    for (std::size_t p = 0; p < decisions.size(); ++p) {
        table_row row{std::to_string(p)};
        for (const sweep_axis& axis : plan.definition.axes)
            row.push_back(parameter_text(axis.parameter, plan.points[p].values));
        row.push_back(std::to_string(decisions[p].replications));
        row.push_back(reached_text(decisions[p]));
        row.push_back(decision_state(decisions[p]));
        row.push_back(unjudged_note(decisions[p]));
        rows.push_back(std::move(row));
    }
    write_aligned_table(out, rows, true);
}

}  // namespace resmac::study
