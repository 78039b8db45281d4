#include "study/store/schema.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <iterator>
#include <optional>
#include <string>

#include "model/core/results.hpp"
#include "study/store/child_table_distributions.hpp"
#include "study/store/distribution_codec.hpp"
#include "study/store/run_columns.hpp"

namespace resmac::study {
namespace {

// The parameters as column definitions, "\n  name TYPE NOT NULL" each,
// separated by commas: a rule by its name. In `runs` a parameter only one
// rule uses is NULL where the run's rules do not use it.
std::string argument_columns_sql(unused_parameters unused) {
    std::string sql;
    for (const parameter_info& p : parameter_table()) {
        if (!sql.empty()) sql += ',';
        const char* type = p.kind == parameter_kind::choice    ? " TEXT"
                           : p.kind == parameter_kind::integer ? " INTEGER"
                                                               : " REAL";
        const bool nullable = unused == unused_parameters::null && p.only_for;
        sql += "\n  " + std::string(p.column) + type + (nullable ? "" : " NOT NULL");
    }
    return sql;
}

// What makes a run the same run: its parameters and its replication.
std::vector<std::string> run_key_columns() {
    std::vector<std::string> key;
    for (const parameter_info& p : parameter_table()) key.emplace_back(p.column);
    key.emplace_back("replication");
    return key;
}

// The same as index expressions, NULL (not applicable) one value among
// them, where a UNIQUE constraint would take every NULL for a new value.
std::vector<std::string> run_identity_expressions() {
    std::vector<std::string> key;
    for (const parameter_info& p : parameter_table())
        key.push_back(p.only_for ? "IFNULL(" + std::string(p.column) + ", 'n/a')" : std::string(p.column));
    key.emplace_back("replication");
    return key;
}

// The runs table as this build makes it. What makes a run the same run is
// the unique index runs_identity (version 7).
std::string create_runs_sql(const std::string& table = "runs") {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (\n  id INTEGER PRIMARY KEY," +
                      argument_columns_sql(unused_parameters::null);
    sql +=
        ",\n  replication INTEGER NOT NULL"
        ",\n  status TEXT NOT NULL CHECK (status IN ('done', 'failed'))"
        ",\n  message TEXT NOT NULL"
        ",\n  program_version TEXT NOT NULL"
        ",\n  wall_time REAL NOT NULL"
        ",\n  events_executed INTEGER NOT NULL"
        ",\n  finished_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";
    for (const figure_info& f : figure_table()) sql += ",\n  " + std::string(f.name) + " REAL";
    sql += ",\n  max_attempt_loss_prob REAL\n)";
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

// Version 1: the runs, their distributions, and the version itself.
void create_first_tables(sqlite_connection& db) {
    db.execute("CREATE TABLE IF NOT EXISTS store_info (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db.execute(create_runs_sql().c_str());
    db.execute(child_tables_sql);
}

bool has_column(sqlite_connection& db, const std::string& table, std::string_view column) {
    sqlite_statement query(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    query.bind(1, std::string_view(table));
    query.bind(2, column);
    return query.step();
}

bool lacks_a_parameter_column(sqlite_connection& db, const std::string& table) {
    for (const parameter_info& p : parameter_table())
        if (!has_column(db, table, p.column)) return true;
    return false;
}

// Version 2: the runs of a point side by side, replications in order, which
// is how every reader asks for them.
void add_point_index(sqlite_connection& db) {
    // An older runs table gets its index when version 6 remakes it with
    // today's parameter columns, which the index names.
    if (lacks_a_parameter_column(db, "runs")) return;
    db.execute(("CREATE INDEX IF NOT EXISTS runs_by_point ON runs (" + joined(point_key_columns()) +
                ", replication)")
                   .c_str());
}

// Version 3: the runs a `run` has taken on, with their owner and its
// heartbeat, so that a second `run` on the database leaves them alone.
std::string create_run_claims_sql(const std::string& table = "run_claims") {
    return "CREATE TABLE IF NOT EXISTS " + table + " (" + argument_columns_sql(unused_parameters::at_default) +
                            ",\n  replication INTEGER NOT NULL,\n  host TEXT NOT NULL,\n  pid INTEGER NOT NULL,"
                            "\n  heartbeat REAL NOT NULL,  -- seconds since 1970, renewed while the owner runs"
                            "\n  PRIMARY KEY (" +
                            joined(run_key_columns()) + ")\n) WITHOUT ROWID";
}

void add_run_claims(sqlite_connection& db) { db.execute(create_run_claims_sql().c_str()); }

// Version 4: the git commit of the program that ran each run, beside its
// version; runs stored before say "unknown".
void add_program_commit_to(sqlite_connection& db, const std::string& table) {
    if (!has_column(db, table, "program_commit"))
        db.execute(("ALTER TABLE " + table + " ADD COLUMN program_commit TEXT NOT NULL DEFAULT 'unknown'").c_str());
}

void add_program_commit(sqlite_connection& db) { add_program_commit_to(db, "runs"); }

bool has_table(sqlite_connection& db, const char* name) {
    sqlite_statement query(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    query.bind(1, std::string_view(name));
    return query.step();
}

// Version 5: each run's distributions encoded in one row instead of a row per
// number (a short run had some sixty; storing them was most of storing the
// run). The rows of the older tables are encoded run by run, then the tables go.
void encode_distributions(sqlite_connection& db) {
    db.execute(
        "CREATE TABLE IF NOT EXISTS run_distributions (\n"
        "  run_id INTEGER PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE,\n"
        "  encoded BLOB NOT NULL\n)");
    const std::vector<const char*>& old_tables = child_table_distributions::tables();
    for (const char* table : old_tables)
        if (!has_table(db, table)) return;
    {
        child_table_distributions children(db);
        sqlite_statement runs(db, "SELECT id FROM runs ORDER BY id");
        sqlite_statement insert(db, "INSERT INTO run_distributions VALUES (?1, ?2)");
        run_results results;
        while (runs.step()) {
            children.read(runs.integer(0), results);
            if (!has_distributions(results)) continue;
            insert.bind(1, runs.integer(0));
            insert.bind_blob(2, encoded_distributions(results));
            insert.step();
            insert.reset();
        }
    }
    for (const char* table : old_tables) db.execute(("DROP TABLE " + std::string(table)).c_str());
}

std::vector<std::string> columns_of(sqlite_connection& db, const std::string& table) {
    sqlite_statement query(db, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    query.bind(1, std::string_view(table));
    std::vector<std::string> names;
    while (query.step()) names.push_back(query.text(0));
    return names;
}

std::optional<std::size_t> find_parameter_by_column(std::string_view column) {
    for (const parameter_info& p : parameter_table())
        if (p.column == column) return index_of(p.id);
    return std::nullopt;
}

// The value an older row takes for a parameter its table lacks, as SQL: the
// runs stored before ran the model's own rules, by name, and in `runs` a
// value only another rule uses is not applicable to them.
std::string default_literal(const parameter_info& p, unused_parameters unused) {
    if (p.only_for && unused == unused_parameters::null) return "NULL";
    if (p.kind == parameter_kind::choice) {
        std::string name = "'";
        name += p.choices[static_cast<std::size_t>(*p.default_value)];
        return name += "'";
    }
    std::ostringstream text;
    text.precision(17);
    text << *p.default_value;
    return text.str();
}

// Remakes `table` from today's definition with every row it holds: a
// parameter column it lacks takes the parameter's default in each row. The
// run key is a table constraint, which SQLite cannot widen in place. The
// foreign keys are not enforced while the schema is prepared, so dropping
// the old `runs` leaves the rows that refer to its ids alone.
void remake_with_parameter_columns(sqlite_connection& db, const std::string& table,
                                   std::string (*create_sql)(const std::string&)) {
    const std::vector<std::string> held = columns_of(db, table);
    const std::string remade = table + "_remade";
    db.execute(create_sql(remade).c_str());
    if (table == "runs") add_program_commit_to(db, remade);
    std::string targets, sources;
    for (const std::string& column : columns_of(db, remade)) {
        std::string source = column;
        if (std::find(held.begin(), held.end(), column) == held.end()) {
            const std::optional<std::size_t> parameter = find_parameter_by_column(column);
            if (!parameter) throw store_error(db.name() + ": cannot upgrade " + table + " (no value for " + column + ")");
            source = default_literal(parameter_table()[*parameter],
                                     table == "runs" ? unused_parameters::null : unused_parameters::at_default);
        }
        targets += (targets.empty() ? "" : ", ") + column;
        sources += (sources.empty() ? "" : ", ") + source;
    }
    db.execute(("INSERT INTO " + remade + " (" + targets + ") SELECT " + sources + " FROM " + table).c_str());
    db.execute(("DROP TABLE " + table).c_str());
    db.execute(("ALTER TABLE " + remade + " RENAME TO " + table).c_str());
}

// Version 6: the frames per interval of the time series as a parameter (older
// runs take its default), and each run's time series, when it recorded one,
// encoded in one row.
void add_series(sqlite_connection& db) {
    if (lacks_a_parameter_column(db, "runs")) {
        remake_with_parameter_columns(db, "runs", create_runs_sql);
        add_point_index(db);
    }
    if (lacks_a_parameter_column(db, "run_claims"))
        remake_with_parameter_columns(db, "run_claims", create_run_claims_sql);
    db.execute(
        "CREATE TABLE IF NOT EXISTS run_series (\n"
        "  run_id INTEGER PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE,\n"
        "  encoded BLOB NOT NULL\n)");
}

// Version 7: the rules of each run (backoff, scheduler, traffic, request
// error and the values only some rules use), part of what makes a run the
// same run; the runs stored before ran the model's own rules. The identity
// becomes a unique index, in which a value not applicable is one value.
void name_the_rules(sqlite_connection& db) {
    if (lacks_a_parameter_column(db, "runs")) {
        remake_with_parameter_columns(db, "runs", create_runs_sql);
        add_point_index(db);
    }
    if (lacks_a_parameter_column(db, "run_claims"))
        remake_with_parameter_columns(db, "run_claims", create_run_claims_sql);
    db.execute(("CREATE UNIQUE INDEX IF NOT EXISTS runs_identity ON runs (" + joined(run_identity_expressions()) + ")")
                   .c_str());
}

// One step of the schema's history. A new database goes through every step
// too, after the first tables are made from today's parameter and figure
// tables, so a step leaves alone what is there already (IF NOT EXISTS; a
// column added only where it is missing).
struct migration {
    int version;  // the version the step makes
    void (*apply)(sqlite_connection& db);
};

// A new version is one more line here.
constexpr migration migrations[] = {
    {2, add_point_index},
    {3, add_run_claims},
    {4, add_program_commit},
    {5, encode_distributions},
    {6, add_series},
    {7, name_the_rules},
};

constexpr bool numbered_in_order() {
    for (std::size_t i = 0; i < std::size(migrations); ++i)
        if (migrations[i].version != static_cast<int>(i) + 2) return false;
    return true;
}
static_assert(numbered_in_order(), "each step makes the version after the one before");

bool is_empty(sqlite_connection& db) { return db.single_text("SELECT count(*) FROM sqlite_schema") == "0"; }

std::optional<int> parsed_version(const std::string& text) {
    int version = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    if (error != std::errc() || end != text.data() + text.size() || version < 1) return std::nullopt;
    return version;
}

[[noreturn]] void refuse_foreign(const sqlite_connection& db, const char* what) {
    throw store_error(db.name() + ": not a results database of resmac-study (" + what + ")");
}

// The version of a database that holds our tables; refuses any other file.
int stored_version(sqlite_connection& db) {
    if (!has_table(db, "store_info")) refuse_foreign(db, "it holds other tables");
    const std::string text = db.single_text("SELECT value FROM store_info WHERE key = 'schema_version'");
    const std::optional<int> version = parsed_version(text);
    if (!version) refuse_foreign(db, "its store_info gives no schema version");
    if (*version > current_schema_version())
        throw store_error(db.name() + ": written by a newer version of resmac-study (schema " + text +
                          ", this one reads up to " + std::to_string(current_schema_version()) + ")");
    return *version;
}

void record_version(sqlite_connection& db) {
    sqlite_statement version(db, "INSERT OR REPLACE INTO store_info VALUES ('schema_version', ?1)");
    version.bind(1, std::string_view(std::to_string(current_schema_version())));
    version.step();
}

}  // namespace

int current_schema_version() { return static_cast<int>(std::size(migrations)) + 1; }

void prepare_for_writing(sqlite_connection& db) {
    sqlite_transaction transaction(db);
    const int version = is_empty(db) ? 0 : stored_version(db);
    if (version == current_schema_version()) return;  // nothing to write: the transaction rolls back
    if (version == 0) create_first_tables(db);
    for (const migration& step : migrations)
        if (step.version > version) step.apply(db);
    record_version(db);
    transaction.commit();
}

int readable_schema_version(sqlite_connection& db) {
    if (is_empty(db)) refuse_foreign(db, "it is empty");
    return stored_version(db);
}

std::string series_column_sql(int schema_version) {
    return schema_version >= series_schema_version ? "(SELECT encoded FROM run_series WHERE run_id = runs.id)"
                                                   : "NULL";
}

void read_missing_parameters_as_defaults(sqlite_connection& db) {
    std::string defaults;
    for (const parameter_info& p : parameter_table())
        if (!has_column(db, "runs", p.column))
            defaults += ", " + default_literal(p, unused_parameters::null) + " AS " + std::string(p.column);
    if (!defaults.empty()) db.execute(("CREATE TEMP VIEW runs AS SELECT *" + defaults + " FROM main.runs").c_str());
}

}  // namespace resmac::study
