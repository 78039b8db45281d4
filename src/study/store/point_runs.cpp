/*
 * Steps through the stored runs of one point with a single prepared SELECT, whose columns depend
 * on the selection. seek() binds a point and next() turns one row into a record, so seek() comes
 * first. next() counts its columns as it goes, so its branches must follow the order in which
 * select_sql adds them.
 */
#include "study/store/point_runs.hpp"

#include <limits>
#include <sstream>

#include "study/store/run_columns.hpp"
#include "study/store/schema.hpp"
#include "study/store/series_codec.hpp"

namespace resmac::study {
namespace {

constexpr std::size_t seed_index = index_of(parameter_id::seed);

// Columns: replication, status, then what the selection asks for (the
// distributions last), then the id.
std::string select_sql(const run_selection& selection, int schema_version) {
    std::string sql = "SELECT replication, status";
    if (selection.details)
        sql += ", message, program_version, " + program_commit_column(schema_version) + ", wall_time, events_executed";
    for (figure f : selection.figures) sql += ", " + std::string(figure_table()[index_of(f)].name);
    if (selection.series) sql += ", " + series_column_sql(schema_version);
    if (selection.distributions) sql += ", max_attempt_loss_prob, " + stored_distributions::column_sql(schema_version);
    return sql + ", id FROM runs WHERE " + point_runs_condition() + " ORDER BY replication";
}

}  // namespace

// selection_ is declared before runs_, so it is already filled when select_sql reads it; the
// argument has been moved from by then.
point_runs::point_runs(sqlite_connection& db, run_selection selection, int schema_version)
    : selection_(std::move(selection)), runs_(db, select_sql(selection_, schema_version)) {
    if (selection_.distributions) distributions_.emplace(db, schema_version);
}

void point_runs::seek(const parameter_values& point, int replications) {
    // Kept because the query returns no parameters: next() derives each run's from the point.
    point_ = point;
    runs_.reset();
    bind_point_key(runs_, point);
    runs_.bind(point_key_size + 1, replications);
}

bool point_runs::next(run_record& record) {
    if (!runs_.step()) return false;
    int column = 0;
    record.replication = static_cast<int>(runs_.integer(column++));
    parameter_values values = point_;
    // Seed plus replication is the same for every run of a point: with a point seed of 100,
    // replication 3 ran with seed 97.
    values[seed_index] -= record.replication;
    record.parameters = parameters_from(values);
    record.status = status_from(runs_.text(column++));
    run_results& results = record.results;
    results.parameters = record.parameters;
    if (selection_.details) {
        record.message = runs_.text(column++);
        record.program_version = runs_.text(column++);
        record.program_commit = runs_.text(column++);
        record.wall_seconds = runs_.real(column++);
        results.events_executed = static_cast<double>(runs_.integer(column++));
        results.diagnostics = message_lines(record.message);
    }
    // The caller may pass the same record for each row, so figures of the row before must not stay
    // behind.
    results.figures.fill(std::numeric_limits<double>::quiet_NaN());
    for (figure f : selection_.figures) results.figures[index_of(f)] = runs_.real(column++);
    results.stopped_early = record.status == run_status::failed;
    results.series = {};
    if (selection_.series) {
        // NULL means the run recorded no series and leaves the empty one; bytes that do not decode
        // end the reading with an exception.
        if (!runs_.is_null(column) && !decode_series(runs_.blob(column), results.series))
            throw store_error("the time series of a stored run is damaged");
        column += 1;
    }
    if (selection_.distributions) {
        results.max_attempt_loss_prob = runs_.real(column++);
        results.stored_max_attempt = stored_max_attempt(record.parameters.max_attempt);
        // The distributions take one column, and the id selected last follows it.
        distributions_->read(runs_, column, runs_.integer(column + 1), results);
    }
    return true;
}

}  // namespace resmac::study
