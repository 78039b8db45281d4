/*
 * Writes a study's stored runs and its point summaries as CSV or JSON. The run writers stream:
 * for_each_stored_run moves through the store point by point and hands each record to a callback
 * that writes it before the next is read. The summary writers loop over finished summaries and use
 * s.point to look up the plan's point and the optional model prediction. Run JSON is built as json
 * values and dumped, while summary JSON is joined from text pieces. In CSV, header and rows are
 * built separately, so both must append the same columns in the same order.
 */
#include "study/reports/export.hpp"

#include <cmath>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "study/plan/number_text.hpp"
#include "study/plan/parameter_json.hpp"
#include "study/plan/parameter_text.hpp"
#include "study/reports/precision_report.hpp"
#include "study/reports/text_formats.hpp"

namespace resmac::study {
namespace {

using json = nlohmann::ordered_json;

// JSON has no NaN or infinity: such values are written as null.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// A value that is not finite still takes its place, so positions keep matching the distribution's
// indices: 0.5, NaN, 0.2 becomes [0.5,null,0.2].
json numbers(const std::vector<double>& values) {
    json array = json::array();
    for (double value : values) array.push_back(number(value));
    return array;
}

// Keeps one inner array per re-attempt, in order, so two groups give [[...],[...]]; the CSV export
// puts the whole nest into one cell.
json offset_arrays(const run_results& results) {
    json array = json::array();
    for (const reattempt_group& group : results.reattempts) array.push_back(numbers(group.offset_share));
    return array;
}

// The ordered json type keeps keys in the order they are inserted, so the order of this list is
// the order in the file.
json run_json(std::size_t point, const run_record& record) {
    const run_results& r = record.results;
    json figures = json::object();
    // Figures and their names are paired by index alone, so the results must hold them in the
    // order of figure_table().
    for (std::size_t f = 0; f < figure_count; ++f) figures[std::string(figure_table()[f].name)] = number(r.figures[f]);
    json reattempts = json::array();
    for (const reattempt_group& group : r.reattempts)
        reattempts.push_back({{"offset_share", numbers(group.offset_share)}, {"mean_offset", number(group.mean_offset)}});
    return {{"point", point},
            {"parameters", parameter_object(values_of(record.parameters))},
            {"replication", record.replication},
            {"status", status_text(record.status)},
            {"message", record.message},
            {"program_version", record.program_version},
            {"program_commit", record.program_commit},
            {"wall_time", number(record.wall_seconds)},
            {"events_executed", static_cast<std::uint64_t>(r.events_executed)},
            {"figures", std::move(figures)},
            {"max_attempt_loss_prob", number(r.max_attempt_loss_prob)},
            {"uncollided_distribution", numbers(r.uncollided_distribution)},
            {"reattempts", std::move(reattempts)},
            {"success_by_attempt", numbers(r.success_by_attempt)},
            {"attempt_share", numbers(r.attempt_share)}};
}

// Text that is not valid UTF-8 (a study file named in Latin-1) gets U+FFFD in
// place of each invalid byte, so that every export parses.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// `{"study": ..., "<list>": [` then one element per line, then `]}`.
template <typename Elements>
void write_json_document(std::ostream& out, const study_plan& plan, const char* list, Elements elements) {
    // The caller passes `elements`, a function that receives a writer and calls it once per
    // element, so the elements need never be in memory together. `list` goes out unescaped and has
    // to be a plain key such as runs.
    out << "{\"study\":" << dumped(plan.definition.source) << ",\"" << list << "\":[";
    bool first = true;
    elements([&](const json& element) {
        // The separator comes before each element, not after, so no comma trails the last one and
        // no count is needed in advance; with no elements the array is just empty.
        out << (first ? "\n" : ",\n") << dumped(element);
        first = false;
    });
    out << "\n]}\n";
}

// The text holds commas once there are two values, so a CSV caller has to pass it through
// csv_field.
std::string json_text(const std::vector<double>& values) { return dumped(numbers(values)); }


// Fields are written as they come, so free text must already have gone through csv_field. An empty
// field keeps its comma: 1, nothing and x give "1,,x".
void write_csv_row(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) out << (i > 0 ? "," : "") << fields[i];
    out << '\n';
}

// Names follow the table's order, which parameter_fields repeats by index; the two must stay in
// step for values to land under their names.
std::vector<std::string> parameter_header() {
    std::vector<std::string> names;
    for (const parameter_info& p : parameter_table()) names.emplace_back(p.name);
    return names;
}

// A rule by its name; a parameter the point's rules do not use is an empty field.
std::vector<std::string> parameter_fields(const parameter_values& values) {
    std::vector<std::string> fields;
    // Whether a parameter applies depends on the whole set of values, not on its own value, hence
    // both arguments. The empty string keeps the column count fixed.
    for (std::size_t i = 0; i < parameter_count; ++i)
        fields.push_back(is_applicable(i, values) ? value_text(i, values[i]) : "");
    return fields;
}

// Each parameter gets a key, whatever the rules: null if it does not apply, its name as a string
// if it is a choice, and a number otherwise. Readers can thus rely on the same keys at every
// point.
std::string parameters_json(const parameter_values& values) {
    std::string text = "{";
    for (std::size_t i = 0; i < parameter_count; ++i) {
        if (i > 0) text += ',';
        text += json_string(parameter_table()[i].name);
        text += ':';
        if (!is_applicable(i, values))
            text += "null";
        else if (parameter_table()[i].kind == parameter_kind::choice)
            text += json_string(value_text(i, values[i]));
        else
            text += json_number(values[i]);
    }
    return text + "}";
}

// The figures' names joined by `separator`, each passed through `quote`.
template <typename Quote>
std::string figure_names(const std::vector<figure>& figures, char separator, Quote quote) {
    // An empty list gives empty text, which becomes an empty cell in CSV and [] in precision_json.
    // Quoting is left to the caller because JSON needs quoted names and CSV takes them bare,
    // parted by blanks.
    std::string names;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        if (i > 0) names += separator;
        names += quote(figure_row(figures[i]).name);
    }
    return names;
}

std::string precision_json(const point_decision& decision) {
    return "{\"reached\":" + json_number(decision.reached) + ",\"state\":" + json_string(decision_state(decision)) +
           ",\"not_judged\":[" + figure_names(decision.unjudged, ',', json_string) + "]}";
}

// Any regime other than saturated is reported as below saturation, so a new enumerator would need
// its own case here.
const char* regime_text(load_regime regime) {
    return regime == load_regime::saturated ? "saturated" : "below saturation";
}

// Two fixed columns and then one per figure; model_fields must produce exactly this many cells.
std::vector<std::string> model_header() {
    std::vector<std::string> header{"model_regime", "model_iterations"};
    for (const figure_info& f : figure_table()) header.push_back(std::string(f.name) + "_model");
    return header;
}

// The model's cells of a point: empty where it has no prediction or the
// figure no model.
std::vector<std::string> model_fields(const std::optional<model_prediction>& m) {
    // Without a prediction these two cells are empty and the loop below adds an empty one per
    // figure, so the row keeps its full width.
    std::vector<std::string> fields{m ? regime_text(m->regime) : "", m ? std::to_string(m->iterations) : ""};
    for (const figure_info& f : figure_table()) {
        // A missing prediction and a figure the model does not cover both end as nullopt here, so
        // one test below handles the two cases.
        const std::optional<double> value = m ? m->value(f.id) : std::nullopt;
        fields.push_back(value ? csv_number(*value) : "");
    }
    return fields;
}

// The text counterpart of numbers(), for the summary JSON that is joined by hand; an empty list
// gives [].
std::string numbers_json(const std::vector<double>& values) {
    std::ostringstream text;
    text << "[";
    for (std::size_t i = 0; i < values.size(); ++i) text << (i > 0 ? "," : "") << json_number(values[i]);
    text << "]";
    return text.str();
}

std::string model_json(const std::optional<model_prediction>& m) {
    // The caller has already written the "model" key, so a point without a prediction needs a
    // value here, not empty text.
    if (!m) return "null";
    std::ostringstream text;
    text << "{\"regime\":" << json_string(regime_text(m->regime)) << ",\"iterations\":" << m->iterations
         << ",\"figures\":{";
    // Each figure keeps its key and gets null where the model has no value, so the object has the
    // same keys at each predicted point. Values are matched to names by index.
    for (std::size_t f = 0; f < figure_count; ++f) {
        const std::optional<double> value = m->figures[f];
        text << (f > 0 ? "," : "") << json_string(figure_table()[f].name) << ":"
             << (value ? json_number(*value) : std::string("null"));
    }
    text << "},\"uncollided_distribution\":" << numbers_json(m->uncollided_distribution)
         << ",\"success_by_attempt\":" << numbers_json(m->success_by_attempt)
         << ",\"max_attempt_loss_prob\":" << json_number(m->max_attempt_loss_prob)
         << ",\"attempt_share\":" << numbers_json(m->attempt_share) << "}";
    return text.str();
}

// ci95 is the half-width, not a bound: a mean of 10 with ci95 2 stands for 8 to 12. indexed_json
// relies on the text starting with a single brace.
std::string interval_json(const interval& i) {
    return "{\"mean\":" + json_number(i.mean) + ",\"ci95\":" + json_number(i.half_width) +
           ",\"n\":" + std::to_string(i.n) + "}";
}

// The intervals of one list, each with its index: [{"i":0,"mean":...,"ci95":...,"n":...}, ...].
std::string indexed_json(const distribution_info& info, const std::vector<interval>& intervals) {
    std::string text = "[";
    for (std::size_t k = 0; k < intervals.size(); ++k) {
        if (k > 0) text += ',';
        text += "{";
        text += json_string(info.index);
        text += ':';
        // Positions count from 0 but indices from first_index: with first_index 1, the third
        // interval (k = 2) gets index 3.
        text += std::to_string(info.first_index + static_cast<int>(k));
        text += ',';
        // Dropping the opening brace lets the interval's fields continue the object already begun
        // with the index, giving {"i":0,"mean":...} instead of a nested object.
        text += interval_json(intervals[k]).substr(1);
    }
    return text + "]";
}

// {"uncollided_distribution":[...], "reattempt_offset_shares":[{"reattempt":1,"offsets":[...]}, ...],
//  ..., "max_attempt_loss_prob":{"mean",...}}
std::string distributions_json(const point_summary& s) {
    // The shape depends on the distribution's row in the table: one interval object for a single
    // value, a list of re-attempts that each hold their offsets, or a plain indexed list.
    std::string text = "{";
    for (const distribution_info& info : distribution_table) {
        const auto& lists = s.distributions[index_of(info.id)];
        // Only the opening brace makes the size 1, so this is false just for the first
        // distribution.
        if (text.size() > 1) text += ',';
        text += json_string(info.name);
        text += ':';
        if (info.index.empty()) {
            // A point without any value still gets the key, filled from a default interval; the
            // checks also keep lists[0][0] from reading an empty list.
            text += interval_json(lists.empty() || lists[0].empty() ? interval{} : lists[0][0]);
        } else if (info.per_reattempt) {
            text += "[";
            for (std::size_t g = 0; g < lists.size(); ++g) {
                if (g > 0) text += ',';
                // Groups are stored from 0 while re-attempts are numbered from 1, so group 0 is
                // written as re-attempt 1.
                text += "{\"reattempt\":" + std::to_string(g + 1) + ",\"offsets\":" + indexed_json(info, lists[g]) + "}";
            }
            text += "]";
        } else {
            // No lists at all is treated like one empty list and gives [].
            text += indexed_json(info, lists.empty() ? std::vector<interval>{} : lists[0]);
        }
    }
    return text + "}";
}

// With a braced list as `from`, T is deduced from `to` alone, so callers can mix literals and
// strings in one list. `from` must not be the same vector as `to`, since insert may not read from
// the container it is growing.
template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

const char* status_name(run_status status) { return status_text(status); }

// Entry k belongs to re-attempt k + 1, in the order of the groups.
std::vector<double> mean_offsets(const run_results& results) {
    std::vector<double> means;
    for (const reattempt_group& group : results.reattempts) means.push_back(group.mean_offset);
    return means;
}


void for_each_stored_run(const study_plan& plan, result_store& store,
                         const std::function<void(std::size_t, const run_record&)>& visit) {
    // Naming every figure in the request makes the records complete, which the exports depend on:
    // they write each figure column from the record.
    std::vector<figure> every_figure;
    for (const figure_info& f : figure_table()) every_figure.push_back(f.id);
    point_runs runs = store.runs_by_point({every_figure, true, true});
    // One record is refilled for each run, so `visit` must copy whatever it wants to keep after it
    // returns.
    run_record record;
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        // The replication count comes from the plan as it stands, so after set_replications the
        // new count is used. A point for which next() gives nothing leads to no visit.
        runs.seek(plan.points[p].values, plan.points[p].replications);
        while (runs.next(record)) visit(p, record);
    }
}

void write_runs_csv(std::ostream& out, const study_plan& plan, result_store& store) {
    namespace c = run_column;
    // This header and the row built in the callback are two lists of the same columns; a column
    // added to one has to be added to the other at the same place.
    std::vector<std::string> header{c::point};
    append(header, parameter_header());
    append(header, {c::replication, c::status, c::message, c::program_version, c::program_commit, c::wall_time, c::events_executed});
    for (const figure_info& f : figure_table()) header.emplace_back(f.name);
    append(header, {c::max_attempt_loss_prob, c::uncollided_distribution, c::reattempt_offset_shares,
                    c::reattempt_mean_offsets, c::success_by_attempt, c::attempt_share});
    write_csv_row(out, header);
    // Kept outside the callback so its storage is reused from run to run; assign() there clears
    // the previous run's cells.
    std::vector<std::string> row;
    for_each_stored_run(plan, store, [&](std::size_t point, const run_record& record) {
        const run_results& r = record.results;
        row.assign({std::to_string(point)});
        append(row, parameter_fields(values_of(record.parameters)));
        // Message, version and commit are free text that may hold commas or quotes, so they go
        // through csv_field; the status names and numbers are written directly.
        append(row, {std::to_string(record.replication), status_text(record.status), csv_field(record.message),
                     csv_field(record.program_version), csv_field(record.program_commit), exact_text(record.wall_seconds),
                     exact_text(r.events_executed)});
        for (double value : r.figures) row.push_back(csv_number(value));
        // Each distribution is one cell holding a JSON array, with csv_field protecting its
        // commas. This keeps one row per run however long the lists are.
        append(row, {csv_number(r.max_attempt_loss_prob), csv_field(json_text(r.uncollided_distribution)),
                     csv_field(dumped(offset_arrays(r))), csv_field(json_text(mean_offsets(r))),
                     csv_field(json_text(r.success_by_attempt)), csv_field(json_text(r.attempt_share))});
        write_csv_row(out, row);
    });
}

void write_runs_json(std::ostream& out, const study_plan& plan, result_store& store) {
    // Control passes through two callbacks: write_json_document supplies `write`, the store loop
    // calls it per run, and each run is dumped on its own line at once.
    write_json_document(out, plan, "runs", [&](auto write) {
        for_each_stored_run(plan, store,
                            [&](std::size_t point, const run_record& record) { write(run_json(point, record)); });
    });
}

void write_summary_csv(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                       const std::vector<std::optional<model_prediction>>* model) {
    std::vector<std::string> header{"point"};
    append(header, parameter_header());
    append(header, {"replications", "runs_done", "runs_failed"});
    // These columns depend on the definition, while the cells below depend on each summary, so a
    // summary must carry a precision decision exactly when the study has a precision target.
    if (plan.definition.precision) append(header, {"precision_reached", "precision_state", "not_judged"});
    for (const figure_info& f : figure_table())
        append(header, {std::string(f.name) + "_mean", std::string(f.name) + "_ci95", std::string(f.name) + "_n"});
    if (model) append(header, model_header());
    write_csv_row(out, header);
    for (const point_summary& s : summaries) {
        std::vector<std::string> row{std::to_string(s.point)};
        // The plan's point is found by the summary's own number, not its position, so the
        // summaries may be a selection or in another order.
        append(row, parameter_fields(plan.points[s.point].values));
        append(row, {std::to_string(plan.points[s.point].replications), std::to_string(s.runs_done),
                     std::to_string(s.runs_failed)});
        if (s.precision)
            append(row, {csv_number(s.precision->reached), decision_state(*s.precision),
                         figure_names(s.precision->unjudged, ' ', [](std::string_view name) { return std::string(name); })});
        // Three cells per figure, in the order of the header; s.figures must therefore follow
        // figure_table().
        for (const interval& i : s.figures)
            append(row, {csv_number(i.mean), csv_number(i.half_width), std::to_string(i.n)});
        // `model` is indexed by point number, so it needs an entry up to the highest point
        // summarised, with nullopt where there is no prediction.
        if (model) append(row, model_fields((*model)[s.point]));
        write_csv_row(out, row);
    }
}

void write_summary_json(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                        const std::vector<std::optional<model_prediction>>* model) {
    out << "{\"study\":" << json_string(plan.definition.source) << ",\"points\":[";
    for (std::size_t k = 0; k < summaries.size(); ++k) {
        const point_summary& s = summaries[k];
        out << (k > 0 ? ",\n" : "\n") << "{\"point\":" << s.point
            << ",\"parameters\":" << parameters_json(plan.points[s.point].values)
            << ",\"replications\":" << plan.points[s.point].replications << ",\"runs_done\":" << s.runs_done
            << ",\"runs_failed\":" << s.runs_failed;
        // Without a decision the key is left out altogether, unlike "model", which is null for a
        // point without a prediction once models are requested.
        if (s.precision) out << ",\"precision\":" << precision_json(*s.precision);
        out << ",\"figures\":{";
        for (std::size_t f = 0; f < figure_count; ++f) {
            const interval& i = s.figures[f];
            out << (f > 0 ? "," : "") << json_string(figure_table()[f].name) << ":" << interval_json(i);
        }
        out << "},\"distributions\":" << distributions_json(s);
        if (model) out << ",\"model\":" << model_json((*model)[s.point]);
        out << "}";
    }
    out << "\n]}\n";
}

void write_distributions_csv(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries) {
    std::vector<std::string> header{"point"};
    append(header, parameter_header());
    append(header, {"figure", "index", "mean", "ci95", "n"});
    write_csv_row(out, header);
    for (const point_summary& s : summaries) {
        // These leading cells are the same for each row of the point, so they are built once and
        // copied into every row.
        std::vector<std::string> point{std::to_string(s.point)};
        append(point, parameter_fields(plan.points[s.point].values));
        for (const distribution_info& info : distribution_table) {
            const auto& lists = s.distributions[index_of(info.id)];
            // An empty list adds no rows, so a point without values for a distribution is absent
            // here and not written as blanks.
            for (std::size_t g = 0; g < lists.size(); ++g)
                for (std::size_t k = 0; k < lists[g].size(); ++k) {
                    const std::string index = std::to_string(info.first_index + static_cast<int>(k));
                    std::vector<std::string> row = point;
                    // For a distribution per re-attempt, the second group's third offset (g = 1, k
                    // = 2, first_index 1) gets "2:3"; the others get the bare index, and the
                    // single value an empty cell.
                    append(row, {std::string(info.name),
                                 info.index.empty() ? "" : info.per_reattempt ? std::to_string(g + 1) + ":" + index : index,
                                 csv_number(lists[g][k].mean), csv_number(lists[g][k].half_width),
                                 std::to_string(lists[g][k].n)});
                    write_csv_row(out, row);
                }
        }
    }
}

}  // namespace resmac::study
