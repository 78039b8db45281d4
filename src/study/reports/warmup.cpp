/*
 * Judges, point by point, whether the study's transient time is long enough, using the time series
 * stored with the runs. judge_warmup collects the series of a point's finished runs; judge_point
 * extracts one figure from them, averages it across the runs and applies MSER-5 and the lag-1
 * test. The table and the warnings only format the resulting entries. An interval without a sample
 * is carried as NaN and left out of the averages. Each entry refers to its point by index, so the
 * plan given to the output functions must be the one that was judged.
 */
#include "study/reports/warmup.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "study/plan/number_text.hpp"
#include "study/reports/aligned_table.hpp"
#include "study/statistics/truncation.hpp"

namespace resmac::study {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// An interval with no departures or no requests gives NaN rather than a division by zero or a
// misleading 0. Delays are summed in seconds and shown in milliseconds: a sum of 0.5 over 100
// departures gives 5. The lambdas capture nothing, which lets them convert to the plain function
// pointer in series_figure.
constexpr std::array<series_figure, 3> series_figures{{
    {"total_delay", "ms",
     [](const series_interval& s) { return s.departed > 0 ? 1000 * s.total_delay_sum / s.departed : not_a_number; }},
    {"contention_prob", "", [](const series_interval& s) { return s.requests > 0 ? s.collided / s.requests : not_a_number; }},
    {"queued", "packets", [](const series_interval& s) { return s.queued; }},
}};

std::vector<double> values_of(const run_series& series, const series_figure& figure) {
    std::vector<double> values;
    values.reserve(series.intervals.size());
    for (const series_interval& s : series.intervals) values.push_back(figure.value(s));
    return values;
}

// Interval by interval, the mean of the runs' numbers, as long as the shortest run.
std::vector<double> averaged(const std::vector<std::vector<double>>& runs) {
    // Needs at least one run, which holds because judge_warmup passes on only points with a
    // series. Runs of 10 and 8 intervals give 8 means, so each position exists in every run.
    std::size_t length = runs.front().size();
    for (const auto& run : runs) length = std::min(length, run.size());
    std::vector<double> mean(length, not_a_number);
    for (std::size_t i = 0; i < length; ++i) {
        double sum = 0;
        std::size_t n = 0;
        for (const auto& run : runs) {
            // A run without a sample here drops out of both the sum and the count: 4, NaN and 6
            // average to 5. If no run has a sample, the mean stays NaN.
            if (std::isnan(run[i])) continue;
            sum += run[i];
            ++n;
        }
        if (n > 0) mean[i] = sum / static_cast<double>(n);
    }
    return mean;
}

// The first interval that starts at or after the transient time.
std::size_t first_after(double transient, double interval) {
    // The factor just below 1 keeps a quotient that rounding left slightly above a whole number
    // from being pushed up to the next interval. With intervals of 10 s, a transient of 25 s gives
    // index 3, and so does one of 30 s.
    return static_cast<std::size_t>(std::ceil(transient / interval * (1 - 1e-12)));
}

// Computes the autocorrelation within each run and averages the results, so that values of
// different runs are never treated as neighbours. Runs that give no coefficient are not counted;
// when none gives one, the result is empty.
std::optional<double> mean_lag1(const std::vector<std::vector<double>>& runs, std::size_t from) {
    double sum = 0;
    std::size_t n = 0;
    for (const auto& run : runs) {
        // A run that ends within the transient has nothing left to judge. The check also keeps the
        // unsigned subtraction below from wrapping.
        if (run.size() <= from) continue;
        const std::span<const double> after(run.data() + from, run.size() - from);
        // Never asks for more batches than there are values: 12 remaining intervals give 12
        // batches, 500 give 20.
        const std::vector<double> batches = batch_means(after, std::min(independence_batches, after.size()));
        if (const std::optional<double> r = lag1_autocorrelation(batches)) {
            sum += *r;
            ++n;
        }
    }
    if (n == 0) return std::nullopt;
    return sum / static_cast<double>(n);
}

point_warmup judge_point(const study_plan& plan, std::size_t p, const std::vector<run_series>& series,
                         const series_figure& figure) {
    point_warmup w;
    w.point = p;
    w.runs = series.size();
    // The first run's interval length is used for all runs of the point when indexes are turned
    // into seconds.
    w.interval_duration = series.front().interval_duration;
    w.transient_time = plan.points[p].values[index_of(parameter_id::transient_time)];
    std::vector<std::vector<double>> runs;
    std::size_t largest = 0;
    for (const run_series& s : series) {
        runs.push_back(values_of(s, figure));
        largest = std::max(largest, mser5_truncation(runs.back()));
    }
    w.averaged = averaged(runs);
    // The truncation is a number of intervals, so 15 of them at 2 s each suggest a transient of 30
    // s.
    w.suggested = static_cast<double>(mser5_truncation(w.averaged)) * w.interval_duration;
    w.largest_single = static_cast<double>(largest) * w.interval_duration;
    // Uses the study's own transient time, not the suggested one, because the question is whether
    // the data the study keeps give independent batches.
    w.lag1 = mean_lag1(runs, first_after(w.transient_time, w.interval_duration));
    return w;
}

std::string seconds_text(double seconds) { return report_text(seconds); }

}  // namespace

const series_figure* find_series_figure(std::string_view name) {
    // Iterates by reference: the returned pointer must refer to the static array, not to a loop
    // copy.
    for (const series_figure& f : series_figures)
        if (f.name == name) return &f;
    return nullptr;
}

std::string series_figure_names() {
    std::string names;
    for (const series_figure& f : series_figures) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// A transient equal to the suggestion covers it, whatever the last bit of either.
bool point_warmup::covered() const { return transient_time >= suggested * (1 - 1e-9); }

std::vector<point_warmup> judge_warmup(const study_plan& plan, result_store& store, const series_figure& figure) {
    std::vector<point_warmup> points;
    point_runs stored = store.runs_by_point({{}, false, false, true});
    run_record record;
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        std::vector<run_series> series;
        // The same cursor and record serve all points; each seek selects the point's values and
        // its planned number of replications before next is called.
        stored.seek(plan.points[p].values, plan.points[p].replications);
        while (stored.next(record))
            if (record.status == run_status::done && record.results.series.frames_per_interval > 0)
                series.push_back(std::move(record.results.series));
        // A point without a usable series gets no entry, so a position in the result is not a
        // point number; use the entry's point field.
        if (!series.empty()) points.push_back(judge_point(plan, p, series, figure));
    }
    return points;
}

void print_warmup_table(std::ostream& out, const study_plan& plan, const std::vector<point_warmup>& points) {
    table_row header{"point"};
    for (const sweep_axis& axis : plan.definition.axes) header.emplace_back(parameter_table()[axis.parameter].name);
    for (const char* column : {"series", "interval", "suggested", "transient", "covered", "lag1", "largest_single"})
        header.emplace_back(column);
    std::vector<table_row> rows{header};
    for (const point_warmup& w : points) {
        table_row row{std::to_string(w.point)};
        for (const sweep_axis& axis : plan.definition.axes)
            row.push_back(exact_text(plan.points[w.point].values[axis.parameter]));
        // Runs that gave a series over planned replications, such as 3/5.
        row.push_back(std::to_string(w.runs) + "/" + std::to_string(plan.points[w.point].replications));
        row.push_back(seconds_text(w.interval_duration));
        row.push_back(seconds_text(w.suggested));
        row.push_back(seconds_text(w.transient_time));
        row.push_back(w.covered() ? "yes" : "no");
        row.push_back(w.lag1 ? report_text(*w.lag1) : "-");
        row.push_back(seconds_text(w.largest_single));
        rows.push_back(std::move(row));
    }
    write_aligned_table(out, rows);
}

std::vector<std::string> warmup_warnings(const study_plan& plan, const std::vector<point_warmup>& points,
                                         const series_figure& figure) {
    std::vector<std::string> lines;
    // The two checks are independent, so one point can produce two lines. batches_correlated() is
    // true only when lag1 holds a value, which is why it can be dereferenced below.
    for (const point_warmup& w : points) {
        if (!w.covered())
            lines.push_back("warning: " + describe_point(plan, w.point) + ": transient-time " +
                            seconds_text(w.transient_time) + " s is shorter than the " + seconds_text(w.suggested) +
                            " s its runs' averaged time series suggest (resmac-study warmup)");
        if (w.batches_correlated())
            lines.push_back("warning: " + describe_point(plan, w.point) + ": the batch means of " +
                            std::string(figure.name) + " after the transient have a lag-1 autocorrelation of " +
                            report_text(*w.lag1) + ", above " + report_text(independence_limit) +
                            ": the runs are too short for independent batches");
    }
    return lines;
}

}  // namespace resmac::study
