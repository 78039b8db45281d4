/*
 * Reads a study's stored runs for Python, either as one row per run or as one row per run and
 * interval of its time series. Both readers first collect plain C++ data with the GIL released and
 * build the Python columns once they hold it again. Row i means the same run or interval in every
 * column, because the columns are filled from one list of runs or from vectors that grow together.
 * Errors of the study and its store leave through a translator as StudyError.
 */
#include "study_binding.hpp"

#include <limits>

#include <optional>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "model/tables/parameter_table.hpp"
#include "study/commands/study_results.hpp"
#include "study/reports/export.hpp"
#include "study/reports/summary.hpp"
#include "study/study_location.hpp"
#include "study/plan/parameter_text.hpp"
#include "simulate_binding.hpp"
#include "numpy_arrays.hpp"

namespace resmac::python {
namespace py = pybind11;
using namespace pybind11::literals;
namespace {

// Each stored run of the plan with its point, in plan order.
using matched_runs = std::vector<std::pair<std::size_t, study::run_record>>;

// One column of numbers, a value per run.
template <typename T, typename Value>
py::array_t<T> number_column(const matched_runs& runs, Value value) {
    // The array is allocated at its final length with its cells unset; the loop then writes each
    // of them once.
    py::array_t<T> column(static_cast<py::ssize_t>(runs.size()));
    // This accessor skips the bounds check on each write, which holds because the loop runs over
    // the same runs.size() the array was made with. The word template is needed since the type of
    // column depends on T.
    auto cells = column.template mutable_unchecked<1>();
    for (std::size_t i = 0; i < runs.size(); ++i) cells(static_cast<py::ssize_t>(i)) = static_cast<T>(value(runs[i]));
    return column;
}

// One column of Python objects (texts, arrays), a value per run.
template <typename Value>
py::list object_column(const matched_runs& runs, Value value) {
    // A plain list, because an entry may be a text or an array whose length differs from run to
    // run.
    py::list column;
    for (const auto& run : runs) column.append(value(run));
    return column;
}

// Returns a reference into the run's own record, so reading a figure copies nothing; it is valid
// as long as the list of runs is.
const run_results& results_of(const matched_runs::value_type& run) { return run.second.results; }

// A rule by its name; a value the run's rules do not use is NaN, as in the
// CSV export's empty field.
void add_parameter_columns(py::dict& columns, const matched_runs& runs) {
    for (const parameter_info& info : parameter_table()) {
        const auto value = [&info](const auto& run) {
            const run_parameters& p = run.second.parameters;
            return applies(info, p) ? value_of(p, info) : std::numeric_limits<double>::quiet_NaN();
        };
        // A choice is read with value_of directly and not through the lambda above, since its
        // value serves as an index into info.choices and NaN could not.
        if (info.kind == parameter_kind::choice)
            columns[py::str(info.name)] = object_column(runs, [&info](const auto& run) {
                return py::str(std::string(info.choices[static_cast<std::size_t>(value_of(run.second.parameters, info))]));
            });
        else if (info.kind == parameter_kind::integer)
            columns[py::str(info.name)] = number_column<long long>(runs, value);
        else
            columns[py::str(info.name)] = number_column<double>(runs, value);
    }
}

void add_distribution_columns(py::dict& columns, const matched_runs& runs) {
    namespace c = study::run_column;
    // Takes a pointer to a member of run_results, so that one lambda serves each distribution
    // stored as a plain vector. The re-attempt columns are formed apart because their values lie
    // inside the groups.
    const auto distribution = [&](const char* name, auto member) {
        columns[name] = object_column(runs, [member](const auto& run) { return numpy_array(results_of(run).*member); });
    };
    distribution(c::uncollided_distribution, &run_results::uncollided_distribution);
    // Each cell is a list with one array per re-attempt, the same form as
    // Result.reattempt_offset_shares.
    columns[c::reattempt_offset_shares] = object_column(runs, [](const auto& run) {
        py::list shares;
        for (const reattempt_group& group : results_of(run).reattempts) shares.append(numpy_array(group.offset_share));
        return shares;
    });
    columns[c::reattempt_mean_offsets] =
        object_column(runs, [](const auto& run) { return numpy_array(study::mean_offsets(results_of(run))); });
    distribution(c::success_by_attempt, &run_results::success_by_attempt);
    distribution(c::attempt_share, &run_results::attempt_share);
}

// The stored runs of the plan, in plan order, as the run export's columns.
py::dict run_columns(const matched_runs& runs) {
    namespace c = study::run_column;
    // The order of the insertions below is the order of the columns, as a dict keeps it; moving a
    // line moves its column.
    py::dict columns;
    columns[c::point] = number_column<long long>(runs, [](const auto& run) { return run.first; });
    add_parameter_columns(columns, runs);
    columns[c::replication] = number_column<long long>(runs, [](const auto& run) { return run.second.replication; });
    columns[c::status] = object_column(runs, [](const auto& run) { return py::str(study::status_name(run.second.status)); });
    columns[c::message] = object_column(runs, [](const auto& run) { return py::str(run.second.message); });
    columns[c::program_version] =
        object_column(runs, [](const auto& run) { return py::str(run.second.program_version); });
    columns[c::program_commit] =
        object_column(runs, [](const auto& run) { return py::str(run.second.program_commit); });
    columns[c::wall_time] = number_column<double>(runs, [](const auto& run) { return run.second.wall_seconds; });
    // events_executed is a double in the results; number_column casts it to a whole number.
    columns[c::events_executed] =
        number_column<long long>(runs, [](const auto& run) { return results_of(run).events_executed; });
    // As in Result, a figure's id is its position in the figures array, and each figure becomes a
    // column of its own.
    for (const figure_info& info : figure_table()) {
        const auto index = static_cast<std::size_t>(info.id);
        columns[py::str(info.name)] =
            number_column<double>(runs, [index](const auto& run) { return results_of(run).figures[index]; });
    }
    columns[c::max_attempt_loss_prob] =
        number_column<double>(runs, [](const auto& run) { return results_of(run).max_attempt_loss_prob; });
    add_distribution_columns(columns, runs);
    return columns;
}

// read_study_columns(study_file, db): the columns, what the study says of
// itself (its file and the replications of each point, by point), and the
// warning line when the database also holds runs of no point of the study.
py::tuple read_study_columns(const std::filesystem::path& study_file, std::optional<std::filesystem::path> db) {
    const study::study_location location{study_file, db};
    // Optional so that the results can be formed inside the block without the GIL and still be
    // there after it, when the plan and the warning are read.
    std::optional<study::study_results> results;
    matched_runs runs;
    {
        // No Python object may be touched until this block ends. If reading throws, leaving the
        // block takes the GIL back before the error is translated.
        py::gil_scoped_release release;
        // The points as every reader brings them up to date, so that a precision
        // study gives each point the replications its decision has reached.
        results.emplace(study::read_results(location));
        study::for_each_stored_run(results->plan, results->store,
                                   [&](std::size_t point, const study::run_record& record) {
                                       // Stores a copy of the record, so the columns can be built
                                       // after the reading is over. All runs are thus in memory at
                                       // once, with their distributions.
                                       runs.emplace_back(point, record);
                                   });
    }
    const study::study_plan& plan = results->plan;
    py::dict replications;
    // Keys are positions in the plan, counted from 0 like the point column. Every point gets an
    // entry, so one without a stored run still shows how many replications it has.
    for (std::size_t p = 0; p < plan.points.size(); ++p) replications[py::int_(p)] = plan.points[p].replications;
    py::dict about("study"_a = plan.definition.source, "replications"_a = replications);
    // The tuple's order is part of the interface: columns, description, then the warning text or
    // None.
    return py::make_tuple(run_columns(runs), about, results->warning ? py::str(*results->warning) : py::object(py::none()));
}

// read_study_series(study_file, db): the stored time series in long form,
// one row per run and interval: point, the parameters, replication, then the
// interval's columns, counted from each run's start.
py::dict read_study_series(const std::filesystem::path& study_file, std::optional<std::filesystem::path> db) {
    const study::study_location location{study_file, db};
    // These vectors, those in parameters and all.intervals get one entry for each row, in the same
    // pass of the inner loop. A push left out of one of them would shift its later rows against
    // the rest.
    std::vector<long long> point, replication, interval;
    // One vector per parameter, all held as doubles while reading; they take their final types
    // when the columns are made.
    std::vector<std::vector<double>> parameters(parameter_count);
    std::vector<double> start;
    run_series all;
    {
        py::gil_scoped_release release;
        study::study_results results = study::read_results(location);
        study::point_runs stored = results.store.runs_by_point({{}, false, false, true});
        study::run_record record;
        for (std::size_t p = 0; p < results.plan.points.size(); ++p) {
            // Moves to one point's runs before next() is called. Going through the plan's points
            // in turn puts the rows in plan order.
            stored.seek(results.plan.points[p].values, results.plan.points[p].replications);
            // The same record is filled again for each run, so whatever is kept from it must be
            // copied out before the next round.
            while (stored.next(record)) {
                const run_series& series = record.results.series;
                const parameter_values values = values_of(record.parameters);
                // A run with no stored intervals adds no row at all, so it does not appear in the
                // result.
                for (std::size_t i = 0; i < series.intervals.size(); ++i) {
                    point.push_back(static_cast<long long>(p));
                    // Choices keep their number even where they do not apply, because it is used
                    // below as an index into the names; a real parameter that does not apply
                    // becomes NaN.
                    for (std::size_t k = 0; k < parameter_count; ++k)
                        parameters[k].push_back(study::is_applicable(k, values) || parameter_table()[k].kind ==
                                                                                    parameter_kind::choice
                                                    ? values[k]
                                                    : std::numeric_limits<double>::quiet_NaN());
                    replication.push_back(record.replication);
                    interval.push_back(static_cast<long long>(i));
                    // Both i and the duration belong to the run at hand, so times begin again at 0
                    // for each run: with intervals of 2 s, every run's rows start at 0, 2, 4 and
                    // so on.
                    start.push_back(static_cast<double>(i) * series.interval_duration);
                    all.intervals.push_back(series.intervals[i]);
                }
            }
        }
    }
    // The GIL is held again from here, as building dicts, lists and arrays requires.
    py::dict columns;
    columns["point"] = py::array_t<long long>(static_cast<py::ssize_t>(point.size()), point.data());
    for (const parameter_info& info : parameter_table()) {
        const std::vector<double>& values = parameters[index_of(info.id)];
        if (info.kind == parameter_kind::choice) {
            py::list names;
            // The position of the name was stored as a double and is cast back to an index.
            for (double value : values) names.append(py::str(std::string(info.choices[static_cast<std::size_t>(value)])));
            columns[py::str(info.name)] = names;
        } else if (info.kind == parameter_kind::integer) {
            // Copies the doubles into whole numbers first, so that numpy receives an integer
            // column.
            const std::vector<long long> whole(values.begin(), values.end());
            columns[py::str(info.name)] = py::array_t<long long>(static_cast<py::ssize_t>(whole.size()), whole.data());
        } else {
            columns[py::str(info.name)] = numpy_array(values);
        }
    }
    columns["replication"] = py::array_t<long long>(static_cast<py::ssize_t>(replication.size()), replication.data());
    // Only the five counts are taken from this dict. Its own interval and start columns would
    // number the rows straight through all runs, whereas the vectors above begin anew with each
    // run.
    const py::dict counts = series_columns(all);
    columns["interval"] = py::array_t<long long>(static_cast<py::ssize_t>(interval.size()), interval.data());
    columns["start"] = numpy_array(start);
    for (const char* name : {"departed", "total_delay_sum", "requests", "collided", "queued"}) columns[name] = counts[name];
    return columns;
}

// Returns the mean, half-width and count as a plain tuple, which spares the module a class for
// study::interval.
py::tuple interval_of(const std::vector<double>& samples) {
    const study::interval interval = study::t_interval(samples);
    return py::make_tuple(interval.mean, interval.half_width, interval.n);
}

}  // namespace

// The handle is static because the translator below is registered as a plain function pointer: its
// lambda can capture nothing, but it can use a static variable.
void define_study(py::module_& module) {
    // Owned by the module from here on; the module outlives every call.
    static py::handle study_error = PyErr_NewExceptionWithDoc(
        "resmac.StudyError", "A study that cannot be read; the message is the study tool's own line.",
        PyExc_RuntimeError, nullptr);
    module.attr("StudyError") = study_error;
    // An exception that neither clause catches leaves this function again, and pybind11 then
    // offers it to its other translators. Errors of other types so keep their usual Python form.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const study::study_error& error) {
            PyErr_SetString(study_error.ptr(), error.what());
        } catch (const study::store_error& error) {
            PyErr_SetString(study_error.ptr(), error.what());
        }
    });
    // None for db arrives as an empty optional, and the path arguments accept a str or a path
    // object through the pybind11 headers included above.
    module.def("read_study_columns", &read_study_columns, "study_file"_a, "db"_a = py::none(),
               "The stored runs of a study as columns; resmac.read_study makes them a DataFrame.");
    module.def("read_study_series", &read_study_series, "study_file"_a, "db"_a = py::none(),
               "The stored time series of a study in long form, as columns; resmac.read_study(series=True) "
               "makes them a DataFrame.");
    module.def("t_interval", &interval_of, "samples"_a,
               "(mean, 95% half-width, n) of the samples that are numbers, as the study summary forms them.");
}

}  // namespace resmac::python
