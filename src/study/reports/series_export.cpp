/*
 * Writes the time series stored with a study's runs, as CSV or JSON. Both writers pass a callback
 * to one shared walk over the store, which fixes the order and skips runs without a series. They
 * also share one list of column names and one function for an interval's values, so the two
 * formats agree. Output goes to the stream run by run, without the whole export being held in
 * memory.
 */
#include "study/reports/series_export.hpp"

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "study/plan/number_text.hpp"
#include "study/plan/parameter_json.hpp"
#include "study/plan/parameter_text.hpp"

namespace resmac::study {
namespace {

using json = nlohmann::ordered_json;

// The order must match interval_values, since names and values are paired by position in both
// formats.
constexpr const char* interval_columns[] = {"interval", "start", "departed", "total_delay_sum",
                                            "requests", "collided", "queued"};

// Each point is sought before its runs are read, and next then yields records until the point is
// exhausted. One record is reused for all runs, so a visitor must copy whatever it wants to keep
// after returning.
void for_each_stored_series(const study_plan& plan, result_store& store,
                            const std::function<void(std::size_t, const run_record&)>& visit) {
    point_runs runs = store.runs_by_point({{}, false, false, true});
    run_record record;
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        runs.seek(plan.points[p].values, plan.points[p].replications);
        while (runs.next(record))
            if (record.results.series.frames_per_interval > 0) visit(p, record);
    }
}

std::vector<double> interval_values(const run_series& series, std::size_t i) {
    const series_interval& s = series.intervals[i];
    return {static_cast<double>(i), static_cast<double>(i) * series.interval_duration,
            s.departed, s.total_delay_sum, s.requests, s.collided, s.queued};
}

// JSON has no NaN or infinity: such values are written as null.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

}  // namespace

void write_series_csv(std::ostream& out, const study_plan& plan, result_store& store) {
    out << "point";
    for (const parameter_info& p : parameter_table()) out << ',' << p.name;
    out << ",replication";
    for (const char* column : interval_columns) out << ',' << column;
    out << '\n';
    for_each_stored_series(plan, store, [&](std::size_t point, const run_record& record) {
        // The cells shared by all rows of a run are built once and repeated before each interval's
        // values.
        std::string run = std::to_string(point);
        const parameter_values values = values_of(record.parameters);
        // A parameter that does not apply to this run still gets its comma with an empty cell,
        // which keeps later columns under their headers.
        for (std::size_t i = 0; i < parameter_count; ++i)
            run += ',' + (is_applicable(i, values) ? value_text(i, values[i]) : std::string());
        run += ',' + std::to_string(record.replication);
        const run_series& series = record.results.series;
        for (std::size_t i = 0; i < series.intervals.size(); ++i) {
            out << run;
            for (double value : interval_values(series, i)) out << ',' << exact_text(value);
            out << '\n';
        }
    });
}

void write_series_json(std::ostream& out, const study_plan& plan, result_store& store) {
    // Compact output on one line; invalid UTF-8 is replaced, where the library's default would
    // throw and leave half a document in the stream.
    const auto dumped = [](const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); };
    out << "{\"study\":" << dumped(plan.definition.source) << ",\"series\":[";
    // The separator goes before each run except the first, because the walk cannot tell which run
    // is the last.
    bool first = true;
    for_each_stored_series(plan, store, [&](std::size_t point, const run_record& record) {
        const run_series& series = record.results.series;
        json intervals = json::array();
        for (std::size_t i = 0; i < series.intervals.size(); ++i) {
            const std::vector<double> values = interval_values(series, i);
            json interval = json::object();
            interval["interval"] = i;
            // Starts at 1 because the interval index is already stored above as an integer; slot 0
            // holds it as a double for the CSV.
            for (std::size_t c = 1; c < values.size(); ++c) interval[interval_columns[c]] = number(values[c]);
            intervals.push_back(std::move(interval));
        }
        const json run = {{"point", point},
                          {"parameters", parameter_object(values_of(record.parameters))},
                          {"replication", record.replication},
                          {"frames_per_interval", series.frames_per_interval},
                          {"interval_duration", series.interval_duration},
                          {"intervals", std::move(intervals)}};
        out << (first ? "\n" : ",\n") << dumped(run);
        first = false;
    });
    // Closes the array and the outer object opened before the walk, so a study without stored
    // series still gives valid JSON with an empty list.
    out << "\n]}\n";
}

}  // namespace resmac::study
