#pragma once

// The warm-up judged from the runs' own time series: per point, the MSER-5
// truncation of the replications' averaged series, the transient it suggests
// and whether the study's transient-time covers it, and the lag-1
// autocorrelation of the batch means after the transient.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/core/series.hpp"
#include "study/plan/study_plan.hpp"
#include "study/store/result_store.hpp"

namespace resmac::study {

// A figure a series gives interval by interval.
struct series_figure {
    std::string_view name;
    std::string_view unit;
    double (*value)(const series_interval& s);  // NaN where the interval has no sample
};

// total_delay (ms), contention_prob, queued (packets); none for another name.
const series_figure* find_series_figure(std::string_view name);
// "total_delay, contention_prob, queued"
std::string series_figure_names();

// Batches of the series after the transient whose lag-1 autocorrelation is judged.
inline constexpr std::size_t independence_batches = 20;
// Above it the batch means are taken to be correlated.
inline constexpr double independence_limit = 0.2;

struct point_warmup {
    std::size_t point = 0;
    std::size_t runs = 0;            // replications that stored a series
    double interval_duration = 0;    // s
    double transient_time = 0;       // the study's, s
    std::vector<double> averaged;    // the figure interval by interval, averaged over the runs
    // s: MSER-5 of the averaged series, in whole intervals; the suggested transient.
    double suggested = 0;
    double largest_single = 0;  // s: the largest MSER-5 truncation of a single run, for comparison
    std::optional<double> lag1;      // batch means after the transient, averaged over the runs

    bool covered() const;  // the transient time reaches the suggestion
    bool batches_correlated() const { return lag1 && *lag1 > independence_limit; }
};

// One entry per point of the plan that has stored series, in plan order.
std::vector<point_warmup> judge_warmup(const study_plan& plan, result_store& store, const series_figure& figure);

void print_warmup_table(std::ostream& out, const study_plan& plan, const std::vector<point_warmup>& points);

// The summary's warnings, one line each: a transient shorter than its
// suggestion, batch means after it too correlated.
std::vector<std::string> warmup_warnings(const study_plan& plan, const std::vector<point_warmup>& points,
                                         const series_figure& figure);

}  // namespace resmac::study
