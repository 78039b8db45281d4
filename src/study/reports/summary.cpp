#include "study/reports/summary.hpp"

#include <limits>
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

namespace {

// Samples of one point, replications in plan order, by figure and by
// distribution, list and index.
struct point_samples {
    std::array<std::vector<double>, figure_count> figures;
    std::array<std::vector<std::vector<std::vector<double>>>, distribution_count> distributions;

    void add(const run_results& results, std::size_t replications_before) {
        for (std::size_t f = 0; f < figure_count; ++f) figures[f].push_back(results.figures[f]);
        for (const distribution_info& d : distribution_table)
            add(distributions[index_of(d.id)], values_of(results, d.id), replications_before);
    }

    // A value a run does not have counts as not a number, so every index keeps
    // one sample per replication.
    static void add(std::vector<std::vector<std::vector<double>>>& into, const std::vector<std::vector<double>>& values,
                    std::size_t replications_before) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (into.size() < values.size()) into.resize(values.size());
        for (std::size_t g = 0; g < into.size(); ++g) {
            const std::size_t length = g < values.size() ? values[g].size() : 0;
            if (into[g].size() < length) into[g].resize(length, std::vector<double>(replications_before, nan));
            for (std::size_t k = 0; k < into[g].size(); ++k)
                into[g][k].push_back(k < length ? values[g][k] : nan);
        }
    }
};

void summarise_point(point_summary& summary, const point_samples& samples) {
    for (std::size_t f = 0; f < figure_count; ++f) summary.figures[f] = t_interval(samples.figures[f]);
    for (std::size_t d = 0; d < distribution_count; ++d)
        for (const std::vector<std::vector<double>>& list : samples.distributions[d]) {
            std::vector<interval>& intervals = summary.distributions[d].emplace_back();
            for (const std::vector<double>& index : list) intervals.push_back(t_interval(index));
        }
}

}  // namespace

std::vector<point_summary> summarise(const study_plan& plan, const std::vector<run_record>& stored) {
    std::vector<point_summary> summaries(plan.points.size());
    for (std::size_t p = 0; p < summaries.size(); ++p) summaries[p].point = p;
    const auto matched = match_runs(plan, stored);
    // The matched runs come point by point: each point is summed in replication order.
    for (auto run = matched.begin(); run != matched.end();) {
        const std::size_t point = run->first->point;
        point_summary& summary = summaries[point];
        point_samples samples;
        for (; run != matched.end() && run->first->point == point; ++run) {
            const run_record& record = *run->second;
            if (record.status == run_status::failed) {
                ++summary.runs_failed;
                continue;
            }
            samples.add(record.results, summary.runs_done++);
        }
        summarise_point(summary, samples);
    }
    return summaries;
}

void attach_decisions(std::vector<point_summary>& summaries, const std::vector<point_decision>& decisions) {
    if (decisions.empty()) return;
    for (point_summary& summary : summaries) summary.precision = decisions.at(summary.point);
}

}  // namespace resmac::study
