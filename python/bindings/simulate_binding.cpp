/*
 * Runs a simulation for Python and turns its outcome into Python values. simulate_keywords checks
 * the keywords, runs without the GIL under a run_watch and returns a run_results, exposed as
 * Result, whose properties build their arrays, lists and dicts anew on each access. The parameter
 * and figure tables drive the figure properties, the parameter dict and the two listing functions,
 * so names and order come from one place. Result and the warning type are set up before simulate,
 * which uses both.
 */
#include "simulate_binding.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <sstream>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "keyword_arguments.hpp"
#include "numpy_arrays.hpp"
#include "run_watch.hpp"
#include "model/tables/parameter_table.hpp"
#include "model/run/simulation.hpp"
#include "text/figure_labels.hpp"

namespace resmac::python {
namespace py = pybind11;
using namespace pybind11::literals;
namespace {

// Puts a newline between lines and none at the end: "a" and "b" give two lines, and an empty list
// gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Choices and integers share integer_member; for a choice the stored number is the position of its
// name in info.choices, so 1 gives the second name. The kind must therefore be tested before the
// number is handed out as an int.
py::object python_value(const run_parameters& values, const parameter_info& info) {
    if (info.kind == parameter_kind::choice)
        return py::str(std::string(info.choices[static_cast<std::size_t>(values.*info.integer_member)]));
    if (info.kind == parameter_kind::integer) return py::int_(values.*info.integer_member);
    return py::float_(values.*info.real_member);
}

// A parameter the run's rules do not use is None.
py::dict parameters_of(const run_results& results) {
    py::dict parameters;
    for (const parameter_info& info : parameter_table())
        parameters[py::str(keyword_of(info.name))] =
            applies(info, results.parameters) ? python_value(results.parameters, info) : py::none();
    return parameters;
}

}  // namespace

// Stands outside the unnamed namespace because the study binding calls it too. An empty series
// gives columns of length 0 under the same names.
py::dict series_columns(const run_series& series) {
    const std::size_t n = series.intervals.size();
    py::array_t<long long> interval(static_cast<py::ssize_t>(n));
    py::array_t<double> start(static_cast<py::ssize_t>(n));
    // These start as empty arrays and get their n cells in the loop below, before anything is
    // written to them.
    std::array<py::array_t<double>, 5> counts;
    for (auto& column : counts) column = py::array_t<double>(static_cast<py::ssize_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = static_cast<py::ssize_t>(i);
        const series_interval& s = series.intervals[i];
        interval.mutable_at(at) = static_cast<long long>(i);
        // Start times come from the position, not from stored times: with an interval_duration of
        // 0.5 the interval at i = 3 starts at 1.5.
        start.mutable_at(at) = static_cast<double>(i) * series.interval_duration;
        // The order here fixes what counts[0] to counts[4] hold, and the dict below names them by
        // the same positions; a change to one needs the same change to the other.
        const double values[] = {s.departed, s.total_delay_sum, s.requests, s.collided, s.queued};
        for (std::size_t c = 0; c < counts.size(); ++c) counts[c].mutable_at(at) = values[c];
    }
    return py::dict("interval"_a = interval, "start"_a = start, "departed"_a = counts[0],
                    "total_delay_sum"_a = counts[1], "requests"_a = counts[2], "collided"_a = counts[3],
                    "queued"_a = counts[4]);
}

namespace {

// The unit is left out when the table gives none, so a figure without a unit reads as its quoted
// caption followed directly by the NaN note.
std::string figure_doc(const figure_info& info) {
    std::string doc = "The report's \"" + figure_caption(info.id) + "\"";
    if (!info.unit.empty()) doc += ", in " + std::string(info.unit);
    return doc + " (NaN where the report prints nan).";
}

void define_result(py::module_& module) {
    py::class_<run_results> result(module, "Result",
                                   "The outcome of one run: every figure of the report by its name, the "
                                   "distributions as numpy arrays, and the events executed.");
    for (const figure_info& info : figure_table()) {
        // The getter captures this index by value, as it is called long after the loop has ended.
        // The figure's id doubles as its position in r.figures.
        const auto index = static_cast<std::size_t>(info.id);
        result.def_property_readonly(
            std::string(info.name).c_str(), [index](const run_results& r) { return r.figures[index]; },
            figure_doc(info).c_str());
    }
    result
        .def_property_readonly(
            "figures",
            [](const run_results& r) {
                // A Python dict keeps the order of insertion, so walking the table is what puts
                // the figures in report order.
                py::dict figures;
                for (const figure_info& info : figure_table()) figures[py::str(info.name)] = r.value(info.id);
                return figures;
            },
            "Every figure by its name, in report order.")
        .def_property_readonly("parameters", &parameters_of, "The eleven parameters of the run, by keyword.")
        .def_property_readonly(
            "events_executed", [](const run_results& r) { return static_cast<long long>(r.events_executed); },
            "Events the simulator executed.")
        .def_property_readonly(
            "max_attempt_loss_prob", [](const run_results& r) { return r.max_attempt_loss_prob; },
            "The report's \"prob of loss due to max attempt exceeded\".")
        .def_property_readonly(
            "uncollided_distribution", [](const run_results& r) { return numpy_array(r.uncollided_distribution); },
            "Q[i], i = 0..min(N, m): the share of frames with i uncollided requests.")
        .def_property_readonly(
            "reattempt_offset_shares",
            [](const run_results& r) {
                // A list of arrays rather than one table, since the number of offsets B_j may
                // differ from one re-attempt to the next.
                py::list shares;
                for (const reattempt_group& group : r.reattempts) shares.append(numpy_array(group.offset_share));
                return shares;
            },
            "For each re-attempt j = 1..R-1, the array K[1..B_j] of shares per frame offset.")
        .def_property_readonly(
            "reattempt_mean_offsets",
            [](const run_results& r) {
                std::vector<double> means;
                for (const reattempt_group& group : r.reattempts) means.push_back(group.mean_offset);
                return numpy_array(means);
            },
            "For each re-attempt j = 1..R-1, the mean of K^j.")
        .def_property_readonly(
            "success_by_attempt", [](const run_results& r) { return numpy_array(r.success_by_attempt); },
            "For attempts 1..R, the share of delivered packets delivered at that attempt.")
        .def_property_readonly(
            "attempt_share", [](const run_results& r) { return numpy_array(r.attempt_share); },
            "For attempts 1..R, the share of requests sent as that attempt.")
        .def_property_readonly(
            "diagnostics", [](const run_results& r) { return r.diagnostics; },
            "Consistency messages of the run, in order (none normally).")
        .def_property_readonly(
            "_series_columns",
            [](const run_results& r) -> py::object {
                // Zero frames per interval marks a run that recorded no series. It gives None,
                // which a caller can tell from a recorded series with no intervals.
                if (r.series.frames_per_interval == 0) return py::none();
                return series_columns(r.series);
            },
            "The time series as columns (interval, start, departed, ...), or None; Result.series makes a DataFrame.")
        .def("__repr__", [](const run_results& r) {
            // The event count is a double; the cast makes std::to_string print 1000000 rather than
            // 1000000.000000.
            return "<resmac.Result " + py::repr(parameters_of(r)).cast<std::string>() + ", " +
                   std::to_string(static_cast<long long>(r.events_executed)) + " events>";
        });
}

// simulate(keywords, progress): validates, runs without the GIL (watched for
// signals and calling `progress`), and reports a run stopped on an
// inconsistency as RuntimeError with its messages.
run_results simulate_keywords(const py::dict& keywords, const py::object& progress, bool series,
                              py::handle unlimited_warning) {
    // Done while the GIL is still held, because it reads a Python dict and is given the Python
    // warning type.
    const run_parameters parameters = accepted_parameters(keywords, unlimited_warning);
    // The watch holds a reference to the callback, so it is created and destroyed outside the
    // block that releases the GIL. in_main_thread() needs the GIL as well.
    run_watch watch(progress, in_main_thread());
    run_results results;
    try {
        // The GIL comes back when this object leaves the try block, also when an exception leaves
        // it, so the handler below already holds the GIL.
        py::gil_scoped_release release;
        results = simulate(parameters, &watch, series ? series_recording::on : series_recording::off);
    } catch (const python_error_set&) {
        // The run left its error in Python's indicator; this constructor fetches it from there, so
        // KeyboardInterrupt or the callback's own exception reaches the caller unchanged.
        throw py::error_already_set();
    }
    if (results.stopped_early) throw std::runtime_error(joined(results.diagnostics));
    // The messages of a run that finished become warnings. A non-zero return means that a warning
    // filter turned the warning into an exception, which is then passed on instead of the results.
    // Stack level 2 places the warning at the caller of the Python code that called this function.
    for (const std::string& message : results.diagnostics)
        if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 2) != 0) throw py::error_already_set();
    return results;
}

// Integers are cast before printing because a stream writes a double with six significant digits:
// a bound of 1000000 would otherwise read 1e+06.
std::string bound_text(const char* relation, double bound, parameter_kind kind) {
    std::ostringstream text;
    text << relation << " ";
    if (kind == parameter_kind::integer)
        text << static_cast<long long>(bound);
    else
        text << bound;
    return text.str();
}

// What a number accepts on its own, as "> 0, finite" or ">= 1"; the limits
// of the 32-bit integers go unsaid.
std::string numeric_accepted_text(const parameter_info& info) {
    const accepted_range& range = info.range;
    const bool integer = info.kind == parameter_kind::integer;
    std::vector<std::string> parts;
    // An integer range from 1 to INT_MAX gives only ">= 1": its low end lies above INT_MIN and is
    // written, while its high end is the type's own limit and is dropped.
    if (std::isfinite(range.low) && !(integer && range.low <= INT_MIN))
        parts.push_back(bound_text(range.low_included ? ">=" : ">", range.low, info.kind));
    if (std::isfinite(range.high) && !(integer && range.high >= INT_MAX))
        parts.push_back(bound_text(range.high_included ? "<=" : "<", range.high, info.kind));
    // Said only when infinity is the excluded upper end. A real range above 0 with that end gives
    // "> 0, finite"; if infinity were included, nothing would be said of the upper end.
    if (!integer && !range.high_included && std::isinf(range.high)) parts.emplace_back("finite");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// What a parameter accepts, a rule its names.
std::string accepted_text(const parameter_info& info) {
    // Choices return here, so the note on the rule a parameter belongs to is added to numbers
    // only.
    if (info.kind == parameter_kind::choice) return "one of " + choice_names(info);
    std::string only;
    if (info.only_for)
        only = " (with " + std::string(parameter_row(info.only_for->choice).name) + " = " +
               std::string(info.only_for->rule) + ")";
    return numeric_accepted_text(info) + only;
}

py::list parameter_rows() {
    py::list rows;
    // A parameter without a default gets None, and one with a default takes its value from
    // parameters_with_defaults(), so a choice shows its name and not its number. The None is
    // wrapped as py::object to give both branches of the conditional a common type.
    for (const parameter_info& info : parameter_table())
        rows.append(py::dict("keyword"_a = keyword_of(info.name), "name"_a = info.name, "position"_a = info.position,
                             "kind"_a = info.kind == parameter_kind::choice    ? "str"
                                        : info.kind == parameter_kind::integer ? "int"
                                                                               : "float",
                             "unit"_a = info.unit, "label"_a = info.label, "accepted"_a = accepted_text(info),
                             "default"_a = info.default_value ? python_value(parameters_with_defaults(), info)
                                                              : py::object(py::none())));
    return rows;
}

py::list figure_rows() {
    py::list rows;
    // The label is the one from report_label(), not the figure_caption() that the property docs
    // quote.
    for (const figure_info& info : figure_table())
        rows.append(py::dict("name"_a = info.name, "label"_a = report_label(info.id), "unit"_a = info.unit));
    return rows;
}

}  // namespace

void define_simulation(py::module_& module) {
    // Registered before simulate is defined, so that the signature pybind11 writes for simulate
    // can name the Python class instead of the C++ type.
    define_result(module);
    // Owned by the module from here on; the module outlives every call.
    py::handle unlimited_warning =
        PyErr_NewExceptionWithDoc("resmac.UnlimitedAttemptsWarning",
                                  "R of 100 or more: the run places no limit on the attempts.", PyExc_UserWarning,
                                  nullptr);
    module.attr("UnlimitedAttemptsWarning") = unlimited_warning;
    // The lambda carries the warning type to simulate_keywords by value, since the local handle is
    // gone once this function returns.
    module.def(
        "simulate",
        [unlimited_warning](const py::dict& keywords, const py::object& progress, bool series) {
            return simulate_keywords(keywords, progress, series, unlimited_warning);
        },
        "keywords"_a, "progress"_a = py::none(), "series"_a = false,
        "Runs one simulation from a dict of keywords; resmac.simulate documents them.");
    module.def("parameter_table", &parameter_rows, "The eleven parameters in command-line order.");
    module.def("figure_table", &figure_rows, "The figures of the report's first block, in report order.");
}

}  // namespace resmac::python
