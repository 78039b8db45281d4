#include "study/reports/summary_table.hpp"

#include <algorithm>
#include <string>

#include "study/plan/number_text.hpp"

namespace resmac::study {
namespace {

using table_row = std::vector<std::string>;

table_row header_row(const study_plan& plan, const std::vector<figure>& figures) {
    table_row header{"point"};
    for (const sweep_axis& axis : plan.definition.axes) header.emplace_back(parameter_table()[axis.parameter].name);
    header.emplace_back("runs");
    for (figure f : figures) {
        header.emplace_back(figure_table()[static_cast<std::size_t>(f)].name);
        header.emplace_back("ci95");
        header.emplace_back("n");
    }
    return header;
}

table_row summary_row(const study_plan& plan, const point_summary& s, const std::vector<figure>& figures) {
    table_row row{std::to_string(s.point)};
    for (const sweep_axis& axis : plan.definition.axes)
        row.push_back(exact_text(plan.points[s.point].values[axis.parameter]));
    std::string runs = std::to_string(s.runs_done) + "/" + std::to_string(plan.definition.replication_count);
    if (s.runs_failed > 0) runs += " (" + std::to_string(s.runs_failed) + " failed)";
    row.push_back(runs);
    for (figure f : figures) {
        const interval& i = s.figures[static_cast<std::size_t>(f)];
        row.push_back(report_text(i.mean));
        row.push_back(report_text(i.half_width));
        row.push_back(std::to_string(i.n));
    }
    return row;
}

}  // namespace

void print_summary_table(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                         const std::vector<figure>& figures) {
    std::vector<table_row> rows{header_row(plan, figures)};
    for (const point_summary& s : summaries) rows.push_back(summary_row(plan, s, figures));
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const table_row& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    for (const table_row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            line += std::string(widths[c] - row[c].size(), ' ') + row[c];
        }
        out << line << '\n';
    }
}

}  // namespace resmac::study
