#include "study/reports/summary.hpp"

#include <cmath>
#include <map>

#include <boost/math/distributions/students_t.hpp>

namespace resmac::study {

interval t_interval(const std::vector<double>& samples) {
    interval result;
    double sum = 0;
    for (double x : samples)
        if (!std::isnan(x)) {
            sum += x;
            ++result.n;
        }
    if (result.n == 0) return result;
    const double n = static_cast<double>(result.n);
    result.mean = sum / n;
    if (result.n < 2) return result;
    double squares = 0;
    for (double x : samples)
        if (!std::isnan(x)) squares += (x - result.mean) * (x - result.mean);
    const double sd = std::sqrt(squares / (n - 1));
    // An infinite sample leaves the spread undefined; so is the interval.
    if (!std::isfinite(sd)) return result;
    const boost::math::students_t distribution(n - 1);
    result.half_width = boost::math::quantile(distribution, 0.975) * sd / std::sqrt(n);
    return result;
}

std::vector<std::pair<const planned_run*, const run_record*>> match_runs(const study_plan& plan,
                                                                        const std::vector<run_record>& stored) {
    std::map<run_identity, const run_record*> by_identity;
    for (const run_record& record : stored) by_identity[record.identity()] = &record;
    std::vector<std::pair<const planned_run*, const run_record*>> matched;
    for (const planned_run& run : plan.runs) {
        const auto found = by_identity.find(run.identity());
        if (found != by_identity.end()) matched.emplace_back(&run, found->second);
    }
    return matched;
}

std::vector<point_summary> summarise(const study_plan& plan, const std::vector<run_record>& stored) {
    std::vector<point_summary> summaries(plan.points.size());
    std::vector<std::array<std::vector<double>, figure_count>> samples(plan.points.size());
    for (std::size_t p = 0; p < summaries.size(); ++p) summaries[p].point = p;
    for (const auto& [run, record] : match_runs(plan, stored)) {
        point_summary& summary = summaries[run->point];
        if (record->status == run_status::failed) {
            ++summary.runs_failed;
            continue;
        }
        ++summary.runs_done;
        for (std::size_t f = 0; f < figure_count; ++f) samples[run->point][f].push_back(record->results.figures[f]);
    }
    for (std::size_t p = 0; p < summaries.size(); ++p)
        for (std::size_t f = 0; f < figure_count; ++f) summaries[p].figures[f] = t_interval(samples[p][f]);
    return summaries;
}

}  // namespace resmac::study
