/*
 * Prints comparison rows as aligned tables, each followed by a line of totals. Both printers build
 * the header and the rows from the same leading columns (point, swept parameters, figure), then
 * append their own columns in a fixed order. The totals are counted while the rows are built, so
 * table and summary come from one pass.
 */
#include "study/compare/comparison_table.hpp"

#include <algorithm>
#include <string>

#include "study/plan/number_text.hpp"
#include "study/reports/aligned_table.hpp"

namespace resmac::study {

namespace {

// Swept values use exact text so that close settings stay distinct, whereas the measured figures
// are rounded to six digits. The axis loop must match the one in point_header, or cells would
// slide under the wrong headings.
table_row point_cells(const study_plan& plan, std::size_t point, figure f) {
    table_row row{std::to_string(point)};
    for (const sweep_axis& axis : plan.definition.axes)
        row.push_back(exact_text(plan.points[point].values[axis.parameter]));
    row.emplace_back(figure_row(f).name);
    return row;
}

table_row point_header(const study_plan& plan) {
    table_row header{"point"};
    for (const sweep_axis& axis : plan.definition.axes) header.emplace_back(parameter_table()[axis.parameter].name);
    header.emplace_back("figure");
    return header;
}

std::string optional_text(bool present, double value) { return present ? report_text(value) : "-"; }

}  // namespace

void print_differences(std::ostream& out, const study_plan& a, const std::vector<difference_row>& rows, double alpha) {
    table_row header = point_header(a);
    // The interval's column is named after its level: alpha 0.05 gives "ci95" and 0.001 gives
    // "ci99.9".
    for (const std::string& column : {std::string("mean_a"), std::string("mean_b"), std::string("difference"),
                                      "ci" + report_text(100 - 100 * alpha), std::string("p_adjusted"),
                                      std::string("significant")})
        header.push_back(column);
    std::vector<table_row> table{header};
    std::size_t tests = 0, significant = 0;
    for (const difference_row& r : rows) {
        table_row row = point_cells(a, r.point_a, r.f);
        const bool tested = r.test.has_value();
        row.push_back(report_text(r.a.mean));
        row.push_back(report_text(r.b.mean));
        row.push_back(report_text(r.b.mean - r.a.mean));
        // Both arguments are evaluated before the call, so the inner condition is what keeps an
        // empty test from being dereferenced; the 0 is never printed.
        row.push_back(optional_text(tested, tested ? r.test->half_width : 0));
        row.push_back(optional_text(tested, r.adjusted_p));
        row.push_back(r.significant ? "*" : "");
        table.push_back(std::move(row));
        // Rows without a test are listed but not counted here, so the total can be smaller than
        // the number of rows.
        tests += tested ? 1 : 0;
        significant += r.significant ? 1 : 0;
    }
    write_aligned_table(out, table, true);
    out << tests << (tests == 1 ? " test, " : " tests, ") << significant << " significant at alpha "
        << report_text(alpha) << " after Holm's correction\n";
}

void print_model_differences(std::ostream& out, const study_plan& plan, const std::vector<model_row>& rows,
                             double tolerance) {
    table_row header = point_header(plan);
    for (const char* column : {"mean", "ci95", "model", "rel_diff", "outside"}) header.emplace_back(column);
    std::vector<table_row> table{header};
    std::size_t outside = 0;
    for (const model_row& r : rows) {
        table_row row = point_cells(plan, r.point, r.f);
        row.push_back(report_text(r.simulated.mean));
        row.push_back(report_text(r.simulated.half_width));
        // Each row must carry a model value; compare_with_model drops those that have none.
        row.push_back(report_text(*r.check.value));
        row.push_back(report_text(r.check.relative_difference));
        row.push_back(r.outside_tolerance ? "*" : "");
        table.push_back(std::move(row));
        outside += r.outside_tolerance ? 1 : 0;
    }
    write_aligned_table(out, table, true);
    // Every row was compared, so the row count serves as the total, unlike the separate test count
    // above.
    out << rows.size() << (rows.size() == 1 ? " figure" : " figures") << " compared, " << outside
        << " outside the relative tolerance " << report_text(tolerance) << "\n";
}

}  // namespace resmac::study
