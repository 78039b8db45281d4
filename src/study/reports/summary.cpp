#include "study/reports/summary.hpp"

#include <limits>

namespace resmac::study {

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

namespace {

// Counts the point's stored runs into the summary and hands each finished
// one to `done`, in replication order, with the runs finished before it.
template <typename Done>
void count_runs(point_summary& summary, const study_point& point, point_runs& runs, Done done) {
    run_record record;
    runs.seek(point.values, point.replications);
    while (runs.next(record)) {
        if (record.status == run_status::failed)
            ++summary.runs_failed;
        else
            done(record, summary.runs_done++);
    }
}

// The figures alone: two passes over the point's rows, holding no samples.
void summarise_figures(point_summary& summary, const study_point& point, point_runs& runs,
                       const std::vector<figure>& figures) {
    std::array<interval_accumulator, figure_count> accumulators{};
    count_runs(summary, point, runs, [&](const run_record& record, std::size_t) {
        for (figure f : figures) accumulators[index_of(f)].add(record.results.value(f));
    });
    if (summary.runs_done >= 2) {
        point_summary again;
        count_runs(again, point, runs, [&](const run_record& record, std::size_t) {
            for (figure f : figures) accumulators[index_of(f)].add_to_spread(record.results.value(f));
        });
    }
    for (figure f : figures) summary.figures[index_of(f)] = accumulators[index_of(f)].result();
}

// With the distributions: the samples of this one point, kept until it is summarised.
void summarise_with_distributions(point_summary& summary, const study_point& point, point_runs& runs) {
    point_samples samples;
    count_runs(summary, point, runs,
               [&](const run_record& record, std::size_t before) { samples.add(record.results, before); });
    summarise_point(summary, samples);
}

}  // namespace

std::vector<point_summary> summarise(const study_plan& plan, result_store& store, const std::vector<figure>& figures,
                                     bool distributions) {
    point_runs runs = store.runs_by_point({figures, false, distributions});
    std::vector<point_summary> summaries(plan.points.size());
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        summaries[p].point = p;
        if (distributions)
            summarise_with_distributions(summaries[p], plan.points[p], runs);
        else
            summarise_figures(summaries[p], plan.points[p], runs, figures);
    }
    return summaries;
}

void attach_decisions(std::vector<point_summary>& summaries, const std::vector<point_decision>& decisions) {
    if (decisions.empty()) return;
    for (point_summary& summary : summaries) summary.precision = decisions.at(summary.point);
}

}  // namespace resmac::study
