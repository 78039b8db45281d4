#include "study/store/result_store.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include <sqlite3.h>

namespace resmac::study {
namespace {

// Columns of `runs` after the eleven arguments, in insert order.
constexpr const char* run_detail_columns[] = {"replication", "status",          "message",
                                              "program_version", "wall_time", "events_executed"};

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Every column of `runs` after `id`, in the order insert and load use them.
std::vector<std::string> run_columns() {
    std::vector<std::string> names;
    for (const parameter_info& p : parameter_table()) names.emplace_back(p.column);
    for (const char* name : run_detail_columns) names.emplace_back(name);
    for (const figure_info& f : figure_table()) names.emplace_back(f.name);
    names.emplace_back("max_attempt_loss_prob");
    return names;
}

std::string create_runs_sql() {
    std::string sql = "CREATE TABLE IF NOT EXISTS runs (\n  id INTEGER PRIMARY KEY";
    std::vector<std::string> key;
    for (const parameter_info& p : parameter_table()) {
        sql += ",\n  " + std::string(p.column) + (p.kind == parameter_kind::integer ? " INTEGER" : " REAL") +
               " NOT NULL";
        key.emplace_back(p.column);
    }
    key.emplace_back("replication");
    sql +=
        ",\n  replication INTEGER NOT NULL"
        ",\n  status TEXT NOT NULL CHECK (status IN ('done', 'failed'))"
        ",\n  message TEXT NOT NULL"
        ",\n  program_version TEXT NOT NULL"
        ",\n  wall_time REAL NOT NULL"
        ",\n  events_executed INTEGER NOT NULL"
        ",\n  finished_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";
    for (const figure_info& f : figure_table()) sql += ",\n  " + std::string(f.name) + " REAL";
    sql += ",\n  max_attempt_loss_prob REAL";
    sql += ",\n  UNIQUE (" + joined(key) + ")\n)";
    return sql;
}

constexpr const char* child_tables_sql = R"sql(
CREATE TABLE IF NOT EXISTS uncollided_shares (
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  i INTEGER NOT NULL,
  share REAL,
  PRIMARY KEY (run_id, i)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS reattempt_groups (
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  reattempt INTEGER NOT NULL,
  mean_offset REAL,
  PRIMARY KEY (run_id, reattempt)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS reattempt_offsets (
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  reattempt INTEGER NOT NULL,
  frame_offset INTEGER NOT NULL,
  share REAL,
  PRIMARY KEY (run_id, reattempt, frame_offset)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS attempt_shares (
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  attempt INTEGER NOT NULL,
  success_share REAL,
  attempt_share REAL,
  PRIMARY KEY (run_id, attempt)
) WITHOUT ROWID;
)sql";

const char* status_text(run_status status) { return status == run_status::done ? "done" : "failed"; }

run_status status_from(const std::string& text) { return text == "done" ? run_status::done : run_status::failed; }

void bind_parameters(sqlite_statement& statement, const parameter_values& values, int first) {
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const int index = first + static_cast<int>(i);
        if (parameter_table()[i].kind == parameter_kind::integer)
            statement.bind(index, static_cast<std::int64_t>(values[i]));
        else
            statement.bind(index, values[i]);
    }
}

parameter_values read_parameters(const sqlite_statement& row, int first) {
    parameter_values values{};
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const int column = first + static_cast<int>(i);
        values[i] = parameter_table()[i].kind == parameter_kind::integer
                        ? static_cast<double>(row.integer(column))
                        : row.real(column);
    }
    return values;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string insert_run_sql() {
    const std::vector<std::string> columns = run_columns();
    std::string placeholders;
    for (std::size_t i = 1; i <= columns.size(); ++i) placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return "INSERT INTO runs (" + joined(columns) + ") VALUES (" + placeholders + ") ON CONFLICT DO NOTHING";
}

void insert_run_row(sqlite_connection& db, const run_record& record) {
    sqlite_statement insert(db, insert_run_sql().c_str());
    bind_parameters(insert, values_of(record.parameters), 1);
    int index = static_cast<int>(parameter_count) + 1;
    insert.bind(index++, record.replication);
    insert.bind(index++, std::string_view(status_text(record.status)));
    insert.bind(index++, std::string_view(record.message));
    insert.bind(index++, std::string_view(record.program_version));
    insert.bind(index++, record.wall_seconds);
    insert.bind(index++, static_cast<std::int64_t>(record.results.events_executed));
    for (double value : record.results.figures) insert.bind(index++, value);
    insert.bind(index++, record.results.max_attempt_loss_prob);
    insert.step();
}

void insert_distributions(sqlite_connection& db, std::int64_t run_id, const run_results& results) {
    sqlite_statement uncollided(db, "INSERT INTO uncollided_shares VALUES (?1, ?2, ?3)");
    for (std::size_t i = 0; i < results.uncollided_distribution.size(); ++i) {
        uncollided.bind(1, run_id);
        uncollided.bind(2, static_cast<std::int64_t>(i));
        uncollided.bind(3, results.uncollided_distribution[i]);
        uncollided.step();
        uncollided.reset();
    }
    sqlite_statement group(db, "INSERT INTO reattempt_groups VALUES (?1, ?2, ?3)");
    sqlite_statement offset(db, "INSERT INTO reattempt_offsets VALUES (?1, ?2, ?3, ?4)");
    for (std::size_t j = 0; j < results.reattempts.size(); ++j) {
        const reattempt_group& g = results.reattempts[j];
        group.bind(1, run_id);
        group.bind(2, static_cast<std::int64_t>(j + 1));
        group.bind(3, g.mean_offset);
        group.step();
        group.reset();
        for (std::size_t f = 0; f < g.offset_share.size(); ++f) {
            offset.bind(1, run_id);
            offset.bind(2, static_cast<std::int64_t>(j + 1));
            offset.bind(3, static_cast<std::int64_t>(f + 1));
            offset.bind(4, g.offset_share[f]);
            offset.step();
            offset.reset();
        }
    }
    sqlite_statement attempt(db, "INSERT INTO attempt_shares VALUES (?1, ?2, ?3, ?4)");
    const std::size_t attempts = std::max(results.success_by_attempt.size(), results.attempt_share.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t a = 0; a < attempts; ++a) {
        attempt.bind(1, run_id);
        attempt.bind(2, static_cast<std::int64_t>(a + 1));
        attempt.bind(3, a < results.success_by_attempt.size() ? results.success_by_attempt[a] : nan);
        attempt.bind(4, a < results.attempt_share.size() ? results.attempt_share[a] : nan);
        attempt.step();
        attempt.reset();
    }
}

run_record read_run_row(const sqlite_statement& row) {
    run_record record;
    record.parameters = parameters_from(read_parameters(row, 1));
    int column = static_cast<int>(parameter_count) + 1;
    record.replication = static_cast<int>(row.integer(column++));
    record.status = status_from(row.text(column++));
    record.message = row.text(column++);
    record.program_version = row.text(column++);
    record.wall_seconds = row.real(column++);
    run_results& results = record.results;
    results.events_executed = static_cast<double>(row.integer(column++));
    for (double& value : results.figures) value = row.real(column++);
    results.max_attempt_loss_prob = row.real(column++);
    results.parameters = record.parameters;
    results.stored_max_attempt = stored_max_attempt(record.parameters.max_attempt);
    results.diagnostics = lines_of(record.message);
    results.stopped_early = record.status == run_status::failed;
    return record;
}

// Rows of a child table arrive ordered by run and index; `place` files one of them.
template <typename Place>
void read_children(sqlite_connection& db, const char* sql, const std::map<std::int64_t, std::size_t>& by_id,
                   Place place) {
    sqlite_statement rows(db, sql);
    while (rows.step()) {
        const auto found = by_id.find(rows.integer(0));
        if (found != by_id.end()) place(found->second, rows);
    }
}

}  // namespace

result_store result_store::open_for_writing(const std::filesystem::path& path) {
    result_store store(std::make_unique<sqlite_connection>(path, sqlite_connection::mode::create_if_missing));
    store.create_schema();
    return store;
}

result_store result_store::open_existing(const std::filesystem::path& path) {
    result_store store(std::make_unique<sqlite_connection>(path, sqlite_connection::mode::existing_only));
    store.db_->execute("PRAGMA foreign_keys = ON");
    store.check_schema_version();
    return store;
}

void result_store::create_schema() {
    // WAL lets readers look at a study while it runs; FULL makes every commit
    // durable before the next run is stored.
    db_->execute("PRAGMA journal_mode = WAL");
    db_->execute("PRAGMA synchronous = FULL");
    db_->execute("PRAGMA foreign_keys = ON");
    sqlite_transaction transaction(*db_);
    db_->execute("CREATE TABLE IF NOT EXISTS store_info (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    {
        sqlite_statement version(*db_, "INSERT OR IGNORE INTO store_info VALUES ('schema_version', ?1)");
        version.bind(1, std::string_view(std::to_string(store_schema_version)));
        version.step();
    }
    db_->execute(create_runs_sql().c_str());
    db_->execute(child_tables_sql);
    transaction.commit();
    check_schema_version();
}

void result_store::check_schema_version() {
    sqlite_statement version(*db_, "SELECT value FROM store_info WHERE key = 'schema_version'");
    const std::string expected = std::to_string(store_schema_version);
    if (!version.step() || version.text(0) != expected)
        throw store_error(db_->name() + ": written by another version of resmac-study (schema " +
                          (version.is_null(0) ? std::string("unknown") : version.text(0)) + ", this one reads " +
                          expected + ")");
}

bool result_store::insert(const run_record& record) {
    sqlite_transaction transaction(*db_);
    insert_run_row(*db_, record);
    if (sqlite3_changes(db_->handle()) == 0) return false;  // rolled back: nothing was written
    insert_distributions(*db_, sqlite3_last_insert_rowid(db_->handle()), record.results);
    transaction.commit();
    return true;
}

std::map<run_identity, run_status> result_store::statuses() {
    std::string columns;
    for (const parameter_info& p : parameter_table()) columns += std::string(p.column) + ", ";
    sqlite_statement rows(*db_, ("SELECT " + columns + "replication, status FROM runs").c_str());
    std::map<run_identity, run_status> found;
    constexpr int replication_column = static_cast<int>(parameter_count);
    while (rows.step())
        found[{read_parameters(rows, 0), static_cast<int>(rows.integer(replication_column))}] =
            status_from(rows.text(replication_column + 1));
    return found;
}

std::vector<run_record> result_store::load_runs() {
    std::vector<run_record> records;
    std::map<std::int64_t, std::size_t> by_id;
    {
        sqlite_statement rows(*db_, ("SELECT id, " + joined(run_columns()) + " FROM runs ORDER BY id").c_str());
        while (rows.step()) {
            by_id[rows.integer(0)] = records.size();
            records.push_back(read_run_row(rows));
        }
    }
    read_children(*db_, "SELECT run_id, i, share FROM uncollided_shares ORDER BY run_id, i", by_id,
                  [&](std::size_t r, const sqlite_statement& row) {
                      records[r].results.uncollided_distribution.push_back(row.real(2));
                  });
    read_children(*db_, "SELECT run_id, reattempt, mean_offset FROM reattempt_groups ORDER BY run_id, reattempt",
                  by_id, [&](std::size_t r, const sqlite_statement& row) {
                      records[r].results.reattempts.push_back({{}, row.real(2)});
                  });
    read_children(*db_,
                  "SELECT run_id, reattempt, share FROM reattempt_offsets ORDER BY run_id, reattempt, frame_offset",
                  by_id, [&](std::size_t r, const sqlite_statement& row) {
                      auto& groups = records[r].results.reattempts;
                      const auto j = static_cast<std::size_t>(row.integer(1));
                      if (j >= 1 && j <= groups.size()) groups[j - 1].offset_share.push_back(row.real(2));
                  });
    read_children(*db_,
                  "SELECT run_id, attempt, success_share, attempt_share FROM attempt_shares ORDER BY run_id, attempt",
                  by_id, [&](std::size_t r, const sqlite_statement& row) {
                      records[r].results.success_by_attempt.push_back(row.real(2));
                      records[r].results.attempt_share.push_back(row.real(3));
                  });
    return records;
}

std::size_t result_store::remove_failed(const std::set<run_identity>& identities) {
    std::vector<std::int64_t> doomed;
    {
        std::string columns;
        for (const parameter_info& p : parameter_table()) columns += std::string(p.column) + ", ";
        sqlite_statement rows(*db_,
                              ("SELECT id, " + columns + "replication FROM runs WHERE status = 'failed'").c_str());
        while (rows.step()) {
            const run_identity identity{read_parameters(rows, 1),
                                        static_cast<int>(rows.integer(1 + static_cast<int>(parameter_count)))};
            if (identities.count(identity) != 0) doomed.push_back(rows.integer(0));
        }
    }
    sqlite_transaction transaction(*db_);
    sqlite_statement remove(*db_, "DELETE FROM runs WHERE id = ?1");
    for (std::int64_t id : doomed) {
        remove.bind(1, id);
        remove.step();
        remove.reset();
    }
    transaction.commit();
    return doomed.size();
}

}  // namespace resmac::study
