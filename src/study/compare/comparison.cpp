/*
 * Turns per-point summaries into comparison rows, either between two studies or between a study
 * and the analytic model. Pairs that lack a usable number on one side give no row. The study
 * comparison needs two passes, because Holm's correction needs the whole set of p-values before it
 * can adjust one of them.
 */
#include "study/compare/comparison.hpp"

#include <cmath>

namespace resmac::study {

std::vector<difference_row> compare_results(const point_pairs& pairs, const std::vector<point_summary>& a,
                                            const std::vector<point_summary>& b, const std::vector<figure>& figures,
                                            double alpha) {
    std::vector<difference_row> rows;
    for (const auto& [p, q] : pairs.matched)
        for (figure f : figures) {
            difference_row row{p, q, f, a[p].figures[index_of(f)], b[q].figures[index_of(f)], std::nullopt};
            // An empty side has no mean to show; a side with a single number still gets a row,
            // though perhaps without a test.
            if (row.a.n == 0 || row.b.n == 0) continue;
            row.test = welch_test(row.a, row.b, 1 - alpha);
            rows.push_back(row);
        }
    std::vector<double> p_values;
    for (const difference_row& row : rows)
        if (row.test) p_values.push_back(row.test->p_value);
    const std::vector<double> adjusted = holm_adjusted(p_values);
    // Advances on tested rows alone, so adjusted p-values return to their rows in the order they
    // were collected.
    std::size_t next = 0;
    for (difference_row& row : rows)
        if (row.test) {
            row.adjusted_p = adjusted[next++];
            row.significant = row.adjusted_p <= alpha;
        }
    return rows;
}

std::vector<model_row> compare_with_model(const std::vector<point_summary>& summaries,
                                          const std::vector<std::optional<model_prediction>>& predictions,
                                          const std::vector<figure>& figures, double tolerance) {
    std::vector<model_row> rows;
    for (const point_summary& s : summaries) {
        // Predictions are indexed by point number, not by position in summaries.
        const std::optional<model_prediction>& prediction = predictions[s.point];
        if (!prediction) continue;
        for (figure f : figures) {
            const interval& simulated = s.figures[index_of(f)];
            const model_check check = check_model(simulated, prediction->value(f));
            if (!check.value || simulated.n == 0 || std::isnan(check.relative_difference)) continue;
            // The sign is ignored: at tolerance 0.05 a difference of -0.08 is outside, while
            // exactly 0.05 is not.
            rows.push_back({s.point, f, simulated, check, !(std::abs(check.relative_difference) <= tolerance)});
        }
    }
    return rows;
}

}  // namespace resmac::study
