/*
 * Prints point summaries as aligned text tables, one for figures and one for a single
 * distribution. Each table is collected as rows of strings, header first, and written at the end,
 * when all cells are known. Optional columns for precision, the model, re-attempts and indices are
 * added to header and rows under separate conditions, which must agree for the cells to line up.
 * Summaries find their parameter values through their point number in the plan.
 */
#include "study/reports/summary_table.hpp"

#include <algorithm>
#include <string>

#include "study/plan/number_text.hpp"
#include "study/plan/parameter_text.hpp"
#include "study/reports/aligned_table.hpp"
#include "study/reports/precision_report.hpp"

namespace resmac::study {
namespace {

// The state of a precision study's point when it is not simply "reached".
std::string flag_of(const point_decision& decision) {
    // The comparison is with the exact text from decision_state, so a change of wording there must
    // be made here too. A point that reached its target with every figure judged gets an empty
    // flag; one at the maximum may read "stopped at max; not judged: total_delay".
    std::string flag = decision_state(decision) == "reached" ? "" : decision_state(decision);
    const std::string note = unjudged_note(decision);
    if (!note.empty()) flag += (flag.empty() ? "" : "; ") + note;
    return flag;
}

// Fixes the column order that summary_row has to follow: the point, swept parameters, runs,
// precision, a group of columns per figure, and the flag last.
table_row header_row(const study_plan& plan, const std::vector<figure>& figures, bool precision, bool model) {
    table_row header{"point"};
    for (const sweep_axis& axis : plan.definition.axes) header.emplace_back(parameter_table()[axis.parameter].name);
    header.emplace_back("runs");
    if (precision) header.emplace_back("precision");
    for (figure f : figures) {
        header.emplace_back(figure_table()[static_cast<std::size_t>(f)].name);
        header.emplace_back("ci95");
        header.emplace_back("n");
        if (model)
            for (const char* column : {"model", "rel_diff", "out"}) header.emplace_back(column);
    }
    if (precision) header.emplace_back("flag");
    return header;
}

// Adds exactly three cells in every case, matching the model, rel_diff and out columns.
void add_model_cells(table_row& row, const interval& simulated, const std::optional<model_prediction>& prediction,
                     figure f) {
    // A point without a prediction and a prediction without this figure both arrive as an empty
    // optional, and are shown alike.
    const model_check check = check_model(simulated, prediction ? prediction->value(f) : std::nullopt);
    if (!check.value) {
        row.insert(row.end(), {"-", "-", ""});
        return;
    }
    row.push_back(report_text(*check.value));
    row.push_back(report_text(check.relative_difference));
    // The star marks a model value outside the simulated interval.
    row.push_back(check.outside_interval ? "*" : "");
}

// The precision and flag cells depend on the summary's own decision, while the header goes by the
// plan. In a study with a precision target, attach_decisions must therefore have run before
// printing.
table_row summary_row(const study_plan& plan, const point_summary& s, const std::vector<figure>& figures,
                      const std::vector<std::optional<model_prediction>>* model) {
    const std::optional<point_decision>& decision = s.precision;
    table_row row{std::to_string(s.point)};
    for (const sweep_axis& axis : plan.definition.axes)
        row.push_back(parameter_text(axis.parameter, plan.points[s.point].values));
    // Failed runs are not part of the first number: "47/50 (2 failed)" means 47 finished, 2 failed
    // and 1 has no stored result yet.
    std::string runs = std::to_string(s.runs_done) + "/" + std::to_string(plan.points[s.point].replications);
    if (s.runs_failed > 0) runs += " (" + std::to_string(s.runs_failed) + " failed)";
    row.push_back(runs);
    if (decision) row.push_back(reached_text(*decision));
    for (figure f : figures) {
        const interval& i = s.figures[static_cast<std::size_t>(f)];
        row.push_back(report_text(i.mean));
        row.push_back(report_text(i.half_width));
        row.push_back(std::to_string(i.n));
        // Predictions are looked up by point number, so the vector needs an entry for every point,
        // empty where there is no prediction.
        if (model) add_model_cells(row, i, (*model)[s.point], f);
    }
    if (decision) row.push_back(flag_of(*decision));
    return row;
}

}  // namespace

void print_summary_table(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                         const std::vector<figure>& figures,
                         const std::vector<std::optional<model_prediction>>* model) {
    const bool precision = plan.definition.precision.has_value();
    // The presence of the model pointer alone decides on the model columns, even if every
    // prediction behind it is empty.
    std::vector<table_row> rows{header_row(plan, figures, precision, model != nullptr)};
    for (const point_summary& s : summaries) rows.push_back(summary_row(plan, s, figures, model));
    write_aligned_table(out, rows, precision);
}

// Prints one row per index and, where the distribution has them, per re-attempt. The summaries
// must have been made with distributions requested; a point without any lists adds no rows.
void print_distribution_table(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                              distribution d) {
    const distribution_info& info = distribution_row(d);
    out << info.name << ": " << info.label << "\n";
    table_row header{"point"};
    for (const sweep_axis& axis : plan.definition.axes) header.emplace_back(parameter_table()[axis.parameter].name);
    if (info.per_reattempt) header.emplace_back("reattempt");
    if (!info.index.empty()) header.emplace_back(info.index);
    for (const char* column : {"mean", "ci95", "n"}) header.emplace_back(column);
    std::vector<table_row> rows{header};
    for (const point_summary& s : summaries) {
        // The leading cells are the same for all rows of a point, so they are built once and
        // copied into each.
        table_row point{std::to_string(s.point)};
        for (const sweep_axis& axis : plan.definition.axes)
            point.push_back(parameter_text(axis.parameter, plan.points[s.point].values));
        const auto& lists = s.distributions[index_of(d)];
        for (std::size_t g = 0; g < lists.size(); ++g)
            for (std::size_t k = 0; k < lists[g].size(); ++k) {
                table_row row = point;
                // Re-attempts are numbered from 1, so the list at position 0 is shown as 1.
                if (info.per_reattempt) row.push_back(std::to_string(g + 1));
                // Positions are shifted to the distribution's own numbering: with a first index of
                // 1, the entry at position 2 is shown as 3.
                if (!info.index.empty()) row.push_back(std::to_string(info.first_index + static_cast<int>(k)));
                const interval& i = lists[g][k];
                for (const std::string& cell : {report_text(i.mean), report_text(i.half_width), std::to_string(i.n)})
                    row.push_back(cell);
                rows.push_back(std::move(row));
            }
    }
    write_aligned_table(out, rows);
}

}  // namespace resmac::study
