/*
 * Stores a finished run as a row in `runs` plus, where there is something to keep, one encoded row
 * each in run_distributions and run_series. The run goes in first, because the other rows carry
 * the id SQLite gives it. The statements are prepared once against today's schema, so the database
 * must be up to date before a writer is constructed, and each is reset after its step so that it
 * can be bound again.
 */
#include "study/store/run_writer.hpp"

#include <sqlite3.h>

#include "study/store/distribution_codec.hpp"
#include "study/store/run_columns.hpp"
#include "study/store/schema.hpp"
#include "study/store/series_codec.hpp"

namespace resmac::study {
namespace {

std::string insert_run_sql() {
    const std::vector<std::string> columns = run_columns(current_schema_version());
    std::string placeholders;
    for (std::size_t i = 1; i <= columns.size(); ++i) placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
    // A run already held trips the unique index runs_identity and is skipped without an error;
    // write learns of it from the change count.
    return "INSERT INTO runs (" + joined(columns) + ") VALUES (" + placeholders + ") ON CONFLICT DO NOTHING";
}

}  // namespace

run_writer::run_writer(sqlite_connection& db)
    : db_(db),
      run_(db, insert_run_sql()),
      distributions_(db, "INSERT INTO run_distributions VALUES (?1, ?2)"),
      series_(db, "INSERT INTO run_series VALUES (?1, ?2)") {}

bool run_writer::write(const run_record& record) {
    bind_parameters(run_, values_of(record.parameters), 1);
    int index = static_cast<int>(parameter_count) + 1;
    run_.bind(index++, record.replication);
    run_.bind(index++, std::string_view(status_text(record.status)));
    run_.bind(index++, std::string_view(record.message));
    run_.bind(index++, std::string_view(record.program_version));
    run_.bind(index++, std::string_view(record.program_commit));
    run_.bind(index++, record.wall_seconds);
    run_.bind(index++, static_cast<std::int64_t>(record.results.events_executed));
    // A failed run's NaN figures end up as NULL, which these columns allow.
    for (double value : record.results.figures) run_.bind(index++, value);
    run_.bind(index++, record.results.max_attempt_loss_prob);
    run_.step();
    run_.reset();
    // After a skipped insert the last rowid would still be that of an earlier insert, so it is
    // read only past this test.
    if (sqlite3_changes(db_.handle()) == 0) return false;
    const std::int64_t run_id = sqlite3_last_insert_rowid(db_.handle());
    write_distributions(run_id, record.results);
    // A failed run may keep distributions but no series.
    if (record.status == run_status::done) write_series(run_id, record.results.series);
    return true;
}

void run_writer::write_distributions(std::int64_t run_id, const run_results& results) {
    if (!has_distributions(results)) return;
    distributions_.bind(1, run_id);
    distributions_.bind_blob(2, encoded_distributions(results));
    distributions_.step();
    distributions_.reset();
}

// A run that recorded no series (not asked to, or failed before) has no row.
void run_writer::write_series(std::int64_t run_id, const run_series& series) {
    if (series.frames_per_interval == 0) return;
    series_.bind(1, run_id);
    series_.bind_blob(2, encoded_series(series));
    series_.step();
    series_.reset();
}

}  // namespace resmac::study
