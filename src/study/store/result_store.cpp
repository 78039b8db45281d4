/*
 * Keeps the runs of a study in one SQLite database and answers questions about them. The two open
 * functions settle the connection's mode and the schema version, which later picks the columns
 * that the readers ask for. insert() hands each record to a run_writer inside one transaction; the
 * queries prepare their own statements and turn rows into identities, points or whole records.
 * Columns are read by position, so each SELECT list and the code that reads its rows must change
 * together.
 */
#include "study/store/result_store.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include <sqlite3.h>

#include "study/store/run_columns.hpp"
#include "study/store/schema.hpp"
#include "study/store/series_codec.hpp"
#include "study/store/stored_distributions.hpp"

namespace resmac::study {
namespace {

// Expects the id in column 0 and the columns of run_columns after it, in the order read here. The
// distributions and the series are left for load_runs to fill in.
run_record read_run_row(const sqlite_statement& row) {
    run_record record;
    record.parameters = parameters_from(read_parameters(row, 1));
    int column = static_cast<int>(parameter_count) + 1;
    record.replication = static_cast<int>(row.integer(column++));
    record.status = status_from(row.text(column++));
    record.message = row.text(column++);
    record.program_version = row.text(column++);
    record.program_commit = row.text(column++);
    record.wall_seconds = row.real(column++);
    run_results& results = record.results;
    results.events_executed = static_cast<double>(row.integer(column++));
    for (double& value : results.figures) value = row.real(column++);
    results.max_attempt_loss_prob = row.real(column++);
    results.parameters = record.parameters;
    results.stored_max_attempt = stored_max_attempt(record.parameters.max_attempt);
    results.diagnostics = message_lines(record.message);
    results.stopped_early = record.status == run_status::failed;
    return record;
}

}  // namespace

result_store result_store::open_for_writing(const std::filesystem::path& path) {
    auto db = std::make_unique<sqlite_connection>(path, sqlite_connection::mode::create_if_missing);
    prepare_for_writing(*db);
    // WAL lets readers look at a study while it runs; FULL makes every commit
    // durable before the next group is stored.
    if (db->query_when_free("PRAGMA journal_mode = WAL") != "wal")
        throw store_error(db->name() + ": cannot switch the database to WAL mode");
    // SQLite keeps this setting and the two below for the connection, not in the file, so they are
    // made at each opening.
    db->execute("PRAGMA synchronous = FULL");
    // The -wal file stays when the study ends (see sqlite_connection); this
    // keeps it small once its runs are checkpointed into the database.
    db->execute("PRAGMA journal_size_limit = 0");
    // The writer links each row of distributions to the run it has just
    // inserted, so the foreign keys are not checked on every row (a lookup in
    // runs each); remove_failed deletes the distributions itself.
    db->execute("PRAGMA foreign_keys = OFF");
    return result_store(std::move(db), current_schema_version());
}

result_store result_store::open_existing(const std::filesystem::path& path) {
    auto db = std::make_unique<sqlite_connection>(path, sqlite_connection::mode::read_only);
    // A read-only database is not upgraded, so its version is kept and the queries for
    // distributions and series are built to suit it.
    const int version = readable_schema_version(*db);
    read_missing_parameters_as_defaults(*db);
    return result_store(std::move(db), version);
}

stored_runs result_store::insert(const std::vector<run_record>& group) {
    if (!writer_) writer_ = std::make_unique<run_writer>(*db_);
    stored_runs added;
    sqlite_transaction transaction(*db_);
    for (const run_record& record : group) {
        // Only rows really added are counted: a group of 5 with 2 held already gives runs = 3, and
        // a failed run among those 2 does not raise `failed`.
        if (!writer_->write(record)) continue;
        ++added.runs;
        if (record.status == run_status::failed) ++added.failed;
    }
    transaction.commit();
    return added;
}

std::vector<std::pair<parameter_values, std::vector<std::string>>> result_store::points_of_mixed_versions() {
    // Runs are grouped by the point's key. SQLite fills the ungrouped parameter columns from one
    // row of the group, so the seed among them is that run's own and not the point's.
    const std::string key = joined(point_key_columns());
    sqlite_statement rows(*db_, "SELECT " + joined(parameter_columns()) +
                                    ", seed + replication, group_concat(DISTINCT program_version) FROM runs GROUP BY " +
                                    key + " HAVING count(DISTINCT program_version) > 1");
    std::vector<std::pair<parameter_values, std::vector<std::string>>> mixed;
    constexpr std::size_t seed = index_of(parameter_id::seed);
    while (rows.step()) {
        // The parameters of one of the point's runs, then the point's seed.
        parameter_values point = read_parameters(rows, 0);
        const int column = static_cast<int>(parameter_count);
        // A run with seed 97 and replication 3 gives 100, the seed of replication 0.
        point[seed] = rows.real(column);
        std::vector<std::string> versions;
        // group_concat joins the versions with commas in no promised order, so they are split and
        // then sorted as text: "1.10" comes before "1.9".
        std::istringstream list(rows.text(column + 1));
        for (std::string version; std::getline(list, version, ',');) versions.push_back(version);
        std::sort(versions.begin(), versions.end());
        mixed.emplace_back(point, std::move(versions));
    }
    return mixed;
}

std::size_t result_store::runs_of_other_versions(std::string_view version) {
    sqlite_statement count(*db_, "SELECT count(*) FROM runs WHERE program_version <> ?1");
    count.bind(1, version);
    // count(*) without GROUP BY yields one row even for an empty table, so there is a value to
    // read after this step.
    count.step();
    return static_cast<std::size_t>(count.integer(0));
}

// The keys hold each run's own parameters, with its own seed, so the replications of a point are
// separate entries.
std::map<run_identity, run_status> result_store::statuses() {
    const std::string columns = joined(parameter_columns()) + ", ";
    sqlite_statement rows(*db_, ("SELECT " + columns + "replication, status FROM runs").c_str());
    std::map<run_identity, run_status> found;
    constexpr int replication_column = static_cast<int>(parameter_count);
    while (rows.step())
        found[{read_parameters(rows, 0), static_cast<int>(rows.integer(replication_column))}] =
            status_from(rows.text(replication_column + 1));
    return found;
}

void result_store::visit_figures(const std::vector<figure>& figures, const figure_visitor& visit) {
    std::string columns = joined(parameter_columns()) + ", ";
    columns += "replication, status";
    for (figure f : figures) columns += ", " + std::string(figure_row(f).name);
    sqlite_statement rows(*db_, "SELECT " + columns + " FROM runs");
    constexpr int replication_column = static_cast<int>(parameter_count);
    // One buffer serves all rows and is overwritten by the next, so a visitor that wants to keep
    // the values must copy them.
    std::vector<double> values(figures.size());
    while (rows.step()) {
        const run_identity identity{read_parameters(rows, 0), static_cast<int>(rows.integer(replication_column))};
        // The figures follow the parameters, the replication and the status: with 20 parameters,
        // columns 0 to 19, the first figure is column 22.
        for (std::size_t f = 0; f < figures.size(); ++f) values[f] = rows.real(replication_column + 2 + static_cast<int>(f));
        visit(identity, status_from(rows.text(replication_column + 1)), values);
    }
}

// Holds all runs in memory at once, with their distributions and series; runs_by_point reads them
// row by row instead.
std::vector<run_record> result_store::load_runs() {
    std::vector<run_record> records;
    stored_distributions distributions(*db_, schema_version_);
    const std::vector<std::string> columns = run_columns(schema_version_);
    sqlite_statement rows(*db_, "SELECT id, " + joined(columns) + ", " +
                                    stored_distributions::column_sql(schema_version_) + ", " +
                                    series_column_sql(schema_version_) + " FROM runs ORDER BY id");
    // The id takes column 0, so with 40 run columns the distributions are column 41 and the series
    // column 42.
    const int encoded = static_cast<int>(columns.size()) + 1;
    while (rows.step()) {
        records.push_back(read_run_row(rows));
        distributions.read(rows, encoded, rows.integer(0), records.back().results);
        // NULL stands for a run without a series. One damaged series ends the whole load, and the
        // message names the run's id.
        if (!rows.is_null(encoded + 1) && !decode_series(rows.blob(encoded + 1), records.back().results.series))
            throw store_error(db_->name() + ": the time series of run " + std::to_string(rows.integer(0)) +
                              " is damaged");
    }
    return records;
}

// Works in two passes: it first collects the ids of failed runs whose identity is listed, then
// deletes them. A listed run with another status is left alone, since the query selects failed
// ones only.
std::size_t result_store::remove_failed(const std::set<run_identity>& identities) {
    std::vector<std::int64_t> doomed;
    {
        std::string columns;
        for (const parameter_info& p : parameter_table()) columns += std::string(p.column) + ", ";
        // This statement lives in a block of its own so that its read is finished before the
        // deletes change the same table.
        sqlite_statement rows(*db_,
                              ("SELECT id, " + columns + "replication FROM runs WHERE status = 'failed'").c_str());
        while (rows.step()) {
            const run_identity identity{read_parameters(rows, 1),
                                        static_cast<int>(rows.integer(1 + static_cast<int>(parameter_count)))};
            if (identities.count(identity) != 0) doomed.push_back(rows.integer(0));
        }
    }
    sqlite_transaction transaction(*db_);
    // Nothing cascades with foreign keys off, so the rows that refer to a run are deleted by name,
    // before the run itself. The single transaction keeps others from seeing a run that has lost
    // only some of its parts.
    for (const char* sql : {"DELETE FROM run_distributions WHERE run_id = ?1", "DELETE FROM run_series WHERE run_id = ?1",
                            "DELETE FROM runs WHERE id = ?1"}) {
        sqlite_statement remove(*db_, sql);
        for (std::int64_t id : doomed) {
            remove.bind(1, id);
            remove.step();
            // The statement must be reset before the next id can be bound.
            remove.reset();
        }
    }
    transaction.commit();
    return doomed.size();
}

std::size_t result_store::run_count() {
    sqlite_statement count(*db_, "SELECT count(*) FROM runs");
    count.step();
    return static_cast<std::size_t>(count.integer(0));
}

result_store::held_counts result_store::count_held(const study_plan& plan) {
    // A deferred transaction only reads: both counts see the same commits.
    db_->execute("BEGIN");
    // The snapshot begins with the first SELECT, inside run_count(), and lasts until COMMIT. A run
    // that another process commits between the two counts is in neither, so at_points does not
    // include a run that `all` lacks.
    try {
        const held_counts counts{run_count(), runs_held(plan, true)};
        db_->execute("COMMIT");
        return counts;
    } catch (...) {
        // The result is ignored on purpose: a failing ROLLBACK must not replace the exception
        // under way, and without this call the next BEGIN would fail inside the open transaction.
        sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Runs one prepared count per point and adds up the results, so a point listed twice in the plan
// counts twice and an empty plan gives 0.
std::size_t result_store::runs_held(const study_plan& plan, bool any_replication) {
    sqlite_statement count(*db_, "SELECT count(*) FROM runs WHERE " + point_runs_condition());
    std::size_t held = 0;
    for (const study_point& point : plan.points) {
        count.reset();
        bind_point_key(count, point.values);
        // This value limits the replications counted. Where the plan asks for 10 and replications
        // 0 to 24 are stored, the point adds 10, or 25 with any_replication.
        count.bind(point_key_size + 1, any_replication ? std::numeric_limits<int>::max() : point.replications);
        count.step();
        held += static_cast<std::size_t>(count.integer(0));
    }
    return held;
}

}  // namespace resmac::study
