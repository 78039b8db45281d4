#include "study/reports/summary.hpp"

#include <map>

namespace resmac::study {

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

void attach_decisions(std::vector<point_summary>& summaries, const std::vector<point_decision>& decisions) {
    if (decisions.empty()) return;
    for (point_summary& summary : summaries) summary.precision = decisions.at(summary.point);
}

}  // namespace resmac::study
