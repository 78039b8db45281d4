/*
 * Gives the study tests their scratch files, raw SQL access and comparison of run databases, and
 * builds databases in the layout of earlier schema versions. The SQL helpers work directly on
 * SQLite handles, so a test can look at or alter a file without going through the result_store it
 * is testing. An old database is made from a current one: its runs are loaded through the store,
 * its tables are copied by SQL from the attached source, and the distributions are written back as
 * rows where the version kept them so. Errors in writing SQL are thrown; errors in reading a
 * single value come back as that value.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>

#include "study/store/result_store.hpp"

namespace resmac::study::testing {

// Names with quotes, blanks, separators, wildcards, placeholders, a leading dash, line breaks and
// control characters, after one plain name. If a shell ran the commands inside them, a file called
// pwned or PWNED would appear, which a test can look for.
const std::vector<std::string> hostile_names{
    "plain/path-1.toml", "with blank", "it's", "$(touch pwned)", "`touch pwned`", "a;touch pwned|c&d", "*", "'", "\\",
    "", "{}", "{1} {#}", "-j", "new\nline", "n\ntouch PWNED #", "x\n$(touch PWNED)", "carriage\rreturn", "tab\there",
    "escape\x1b[2J"};

// Holds the base table alone and ends in a newline, so a test can append further tables such as
// [sweep] or [replications] directly. A swept key then takes its values from the sweep and not
// from here.
const char* const quick_base = R"(
[base]
W_0 = 8
r = 3
R = 5
N-user = 5
m-request-slot = 4
k-data-slot = 6
buffer_size = 10
arrival_rate = 100
transient-time = 0.1
simulation-time = 0.5
)";

scratch_directory::scratch_directory() {
    static std::atomic<int> counter{0};
    std::random_device random;
    // The process id separates test programs running side by side, the counter separates
    // directories within one process, and the random number guards against leftovers of an earlier
    // process with the same id. This matters because create_directories accepts a directory that
    // is already there, so a clash would go unnoticed.
    path_ = std::filesystem::temp_directory_path() /
            ("resmac-study-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(random()));
    std::filesystem::create_directories(path_);
}

scratch_directory::~scratch_directory() {
    // The overload with an error code is used because an exception must not leave a destructor; a
    // directory that cannot be removed stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path write_file(const std::filesystem::path& path, std::string_view text) {
    // Binary mode keeps line ends and control characters exactly as given. A stream that failed to
    // open stays failed through the write, so the one check below also catches a missing
    // directory.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string without_nan_signs(std::string text) {
    // Printing a NaN may or may not show its sign, which carries no meaning here. Erasing one
    // character leaves "nan" at the same position, so "1 -nan 2" becomes "1 nan 2" and the search
    // goes on from there.
    for (auto at = text.find("-nan"); at != std::string::npos; at = text.find("-nan", at)) text.erase(at, 1);
    return text;
}

void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    // The loop reads b at the indices of a, so the sizes have to agree first. A fatal failure
    // leaves only this function; the caller goes on with its next comparison.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Any NaN matches any other, since their bits may differ without meaning. All other values
        // must agree to the last bit, which also tells 0.0 from -0.0.
        if (std::isnan(a[i])) {
            EXPECT_TRUE(std::isnan(b[i])) << what << "[" << i << "]";
        } else {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i]))
                << what << "[" << i << "] " << a[i] << " against " << b[i];
        }
    }
}

void expect_same_runs(const std::filesystem::path& database, const std::filesystem::path& reference) {
    auto sorted_runs = [](const std::filesystem::path& path) {
        std::vector<run_record> runs = result_store::open_existing(path).load_runs();
        // Runs may have been stored in a different order, for instance by parallel workers, so
        // both lists are put in order of identity before they are compared by position.
        std::sort(runs.begin(), runs.end(),
                  [](const run_record& a, const run_record& b) { return a.identity() < b.identity(); });
        return runs;
    };
    const std::vector<run_record> got = sorted_runs(database);
    const std::vector<run_record> expected = sorted_runs(reference);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const run_results& g = got[i].results;
        const run_results& e = expected[i].results;
        const std::string run = "run " + std::to_string(i) + " (replication " + std::to_string(got[i].replication) + ")";
        // Fatal, because after a mismatch here the two records describe different runs and the
        // comparisons below would be noise.
        ASSERT_TRUE(got[i].identity() == expected[i].identity()) << run;
        EXPECT_EQ(got[i].status, expected[i].status) << run;
        EXPECT_EQ(got[i].message, expected[i].message) << run;
        EXPECT_EQ(g.events_executed, e.events_executed) << run;
        expect_same_bits({g.figures.begin(), g.figures.end()}, {e.figures.begin(), e.figures.end()}, run + " figures");
        expect_same_bits({g.max_attempt_loss_prob}, {e.max_attempt_loss_prob}, run + " loss");
        expect_same_bits(g.uncollided_distribution, e.uncollided_distribution, run + " Q");
        ASSERT_EQ(g.reattempts.size(), e.reattempts.size()) << run;
        for (std::size_t j = 0; j < g.reattempts.size(); ++j) {
            expect_same_bits(g.reattempts[j].offset_share, e.reattempts[j].offset_share, run + " K");
            expect_same_bits({g.reattempts[j].mean_offset}, {e.reattempts[j].mean_offset}, run + " mean K");
        }
        expect_same_bits(g.success_by_attempt, e.success_by_attempt, run + " success");
        expect_same_bits(g.attempt_share, e.attempt_share, run + " attempts");
        EXPECT_EQ(g.series.frames_per_interval, e.series.frames_per_interval) << run;
        // Each interval becomes five numbers in a row, so a failure at series[7] means interval 1
        // (7 / 5) and its third value, requests (7 % 5 = 2).
        std::vector<double> g_series, e_series;
        for (const series_interval& s : g.series.intervals)
            g_series.insert(g_series.end(), {s.departed, s.total_delay_sum, s.requests, s.collided, s.queued});
        for (const series_interval& s : e.series.intervals)
            e_series.insert(e_series.end(), {s.departed, s.total_delay_sum, s.requests, s.collided, s.queued});
        expect_same_bits(g_series, e_series, run + " series");
    }
}

namespace {

void attach(sqlite3* handle, const std::filesystem::path& db, const char* as);

void set_write_access(const std::filesystem::path& directory, bool writable) {
    using std::filesystem::perms;
    const perms write = perms::owner_write | perms::group_write | perms::others_write;
    const auto how = writable ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove;
    // Covers the directory and its direct entries, not those of subdirectories. The directory
    // itself counts because SQLite creates its journal and WAL files next to the database.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        std::filesystem::permissions(entry.path(), write, how);
    std::filesystem::permissions(directory, write, how);
}

void exec_sql(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite and has to be released with sqlite3_free, so it is copied
        // before that. The text may hold several statements; sqlite3_exec stops at the first that
        // fails, and the earlier ones remain in effect unless a transaction is open.
        const std::string reason = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("SQL failed: " + reason + " in " + sql);
    }
}

// The tables of schema version 1, as that version wrote them.
constexpr const char* version_1_tables = R"sql(
CREATE TABLE store_info (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  initial_window INTEGER NOT NULL, truncation_number INTEGER NOT NULL, max_attempt INTEGER NOT NULL,
  num_users INTEGER NOT NULL, num_request_slots INTEGER NOT NULL, num_data_slots INTEGER NOT NULL,
  buffer_size INTEGER NOT NULL, arrival_rate REAL NOT NULL, seed INTEGER NOT NULL,
  transient_time REAL NOT NULL, simulation_time REAL NOT NULL, replication INTEGER NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('done', 'failed')), message TEXT NOT NULL,
  program_version TEXT NOT NULL, wall_time REAL NOT NULL, events_executed INTEGER NOT NULL,
  finished_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  contention_prob REAL, blocking_prob REAL, frame_blocking_prob REAL, failure_prob REAL,
  service_time REAL, service_time_sd REAL, waiting_time REAL, waiting_time_var REAL,
  total_delay REAL, total_delay_var REAL, queue_utilization REAL, network_throughput REAL,
  user_throughput REAL, data_slot_delay REAL, y_dash REAL, z REAL,
  max_attempt_failure_prob REAL, overflow_prob REAL, max_attempt_loss_prob REAL,
  UNIQUE (initial_window, truncation_number, max_attempt, num_users, num_request_slots,
          num_data_slots, buffer_size, arrival_rate, seed, transient_time, simulation_time, replication)
);
CREATE TABLE uncollided_shares (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  i INTEGER NOT NULL, share REAL, PRIMARY KEY (run_id, i)) WITHOUT ROWID;
CREATE TABLE reattempt_groups (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  reattempt INTEGER NOT NULL, mean_offset REAL, PRIMARY KEY (run_id, reattempt)) WITHOUT ROWID;
CREATE TABLE reattempt_offsets (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  reattempt INTEGER NOT NULL, frame_offset INTEGER NOT NULL, share REAL,
  PRIMARY KEY (run_id, reattempt, frame_offset)) WITHOUT ROWID;
CREATE TABLE attempt_shares (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  attempt INTEGER NOT NULL, success_share REAL, attempt_share REAL,
  PRIMARY KEY (run_id, attempt)) WITHOUT ROWID;
)sql";

// What versions 2 to 4 added, as they added it.
constexpr const char* version_4_additions = R"sql(
CREATE INDEX runs_by_point ON runs (initial_window, truncation_number, max_attempt, num_users,
  num_request_slots, num_data_slots, buffer_size, arrival_rate, transient_time, simulation_time,
  seed + replication, replication);
CREATE TABLE run_claims (
  initial_window INTEGER NOT NULL, truncation_number INTEGER NOT NULL, max_attempt INTEGER NOT NULL,
  num_users INTEGER NOT NULL, num_request_slots INTEGER NOT NULL, num_data_slots INTEGER NOT NULL,
  buffer_size INTEGER NOT NULL, arrival_rate REAL NOT NULL, seed INTEGER NOT NULL,
  transient_time REAL NOT NULL, simulation_time REAL NOT NULL, replication INTEGER NOT NULL,
  host TEXT NOT NULL, pid INTEGER NOT NULL, heartbeat REAL NOT NULL,
  PRIMARY KEY (initial_window, truncation_number, max_attempt, num_users, num_request_slots,
               num_data_slots, buffer_size, arrival_rate, seed, transient_time, simulation_time, replication)
) WITHOUT ROWID;
ALTER TABLE runs ADD COLUMN program_commit TEXT NOT NULL DEFAULT 'unknown';
UPDATE runs SET program_commit = (SELECT program_commit FROM source.runs s WHERE s.id = runs.id);
)sql";

// What version 5 did: the distributions encoded in one row per run.
constexpr const char* version_5_changes = R"sql(
CREATE TABLE run_distributions (
  run_id INTEGER PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE,
  encoded BLOB NOT NULL
);
INSERT INTO run_distributions SELECT run_id, encoded FROM source.run_distributions;
DROP TABLE uncollided_shares;
DROP TABLE reattempt_groups;
DROP TABLE reattempt_offsets;
DROP TABLE attempt_shares;
)sql";

// A prepared insert into a fixture database; NaN goes in as NULL, as the old versions wrote it.
class fixture_insert {
public:
    fixture_insert(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~fixture_insert() { sqlite3_finalize(statement_); }
    // The object owns its statement; a copy would finalize it a second time.
    fixture_insert(const fixture_insert&) = delete;
    fixture_insert& operator=(const fixture_insert&) = delete;
    // Binds the keys to ?1 onwards and the values right after them, so the SQL must list its
    // parameters in that order. With two keys and one value, the value goes to ?3.
    void row(const std::vector<std::int64_t>& keys, const std::vector<double>& values) {
        int at = 1;
        for (std::int64_t key : keys) sqlite3_bind_int64(statement_, at++, key);
        for (std::size_t v = 0; v < values.size(); ++v, ++at) {
            if (std::isnan(values[v])) sqlite3_bind_null(statement_, at);
            else sqlite3_bind_double(statement_, at, values[v]);
        }
        if (sqlite3_step(statement_) != SQLITE_DONE) throw std::runtime_error("cannot insert a fixture row");
        // A statement has to be reset before it can take new bindings. The old ones survive the
        // reset, but every row binds all of its parameters anew.
        sqlite3_reset(statement_);
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

std::vector<std::int64_t> run_ids(sqlite3* db) {
    std::vector<std::int64_t> ids;
    sqlite3_stmt* rows = nullptr;
    // Ordered by id so that position r here and in the loaded runs means the same run.
    sqlite3_prepare_v2(db, "SELECT id FROM runs ORDER BY id", -1, &rows, nullptr);
    while (sqlite3_step(rows) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(rows, 0));
    sqlite3_finalize(rows);
    return ids;
}

// The distributions of `runs` (ids `ids`) in the child tables, a row per number.
void write_child_rows(sqlite3* db, const std::vector<std::int64_t>& ids, const std::vector<run_record>& runs) {
    fixture_insert uncollided(db, "INSERT INTO uncollided_shares VALUES (?1, ?2, ?3)");
    fixture_insert groups(db, "INSERT INTO reattempt_groups VALUES (?1, ?2, ?3)");
    fixture_insert offsets(db, "INSERT INTO reattempt_offsets VALUES (?1, ?2, ?3, ?4)");
    fixture_insert attempts(db, "INSERT INTO attempt_shares VALUES (?1, ?2, ?3, ?4)");
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const run_results& results = runs[r].results;
        // Ids and runs are paired by position; at() throws if there are fewer ids than runs.
        const std::int64_t id = ids.at(r);
        for (std::size_t i = 0; i < results.uncollided_distribution.size(); ++i)
            uncollided.row({id, static_cast<std::int64_t>(i)}, {results.uncollided_distribution[i]});
        for (std::size_t j = 0; j < results.reattempts.size(); ++j) {
            // Reattempts, frame offsets and attempts are numbered from 1 in the tables, while
            // uncollided shares start at 0. So reattempts[0].offset_share[2] is stored with
            // reattempt 1 and frame_offset 3.
            const auto reattempt = static_cast<std::int64_t>(j + 1);
            groups.row({id, reattempt}, {results.reattempts[j].mean_offset});
            const std::vector<double>& shares = results.reattempts[j].offset_share;
            for (std::size_t f = 0; f < shares.size(); ++f)
                offsets.row({id, reattempt, static_cast<std::int64_t>(f + 1)}, {shares[f]});
        }
        for (std::size_t a = 0; a < results.attempt_share.size(); ++a)
            attempts.row({id, static_cast<std::int64_t>(a + 1)}, {results.success_by_attempt.at(a), results.attempt_share[a]});
    }
}

}  // namespace

// Runs a program that must find the directory unwritable. As an ordinary user it takes the write
// bits away for the duration of the child; as root, whom permission bits do not hold back, it
// leaves them and starts the child as an unprivileged user.
child_result run_process_without_write_access(const std::vector<std::string>& argv,
                                              const std::filesystem::path& directory,
                                              const std::filesystem::path& scratch) {
    if (geteuid() == 0) {
        // The build tree may lie where the unprivileged user cannot reach it (a
        // private temporary clone, say), so that user runs a copy from the scratch directory.
        std::vector<std::string> reachable = argv;
        const auto program = scratch / std::filesystem::path(argv.at(0)).filename();
        std::filesystem::copy_file(argv[0], program, std::filesystem::copy_options::overwrite_existing);
        // The other user needs read and execute rights on the copy, whatever mode the original
        // had.
        std::filesystem::permissions(program, std::filesystem::perms(0755));
        reachable[0] = program.string();
        return run_child(reachable, resmac::testing::output_target::file, {}, resmac::testing::child_user::unprivileged);
    }
    set_write_access(directory, false);
    child_result result = run_child(argv);
    // The write bits have to come back, or the directory's contents could not be removed at the
    // end of the test.
    set_write_access(directory, true);
    return result;
}

namespace {
// Declared ahead for make_old_version_copy. Reopening the unnamed namespace continues the same
// one, so this matches the definition further down.
std::string first_value(sqlite3* handle, const std::string& sql);
}  // namespace

// Builds `to` in the layout of an earlier schema version with the runs of `from`. The tables are
// created without IF NOT EXISTS, so `to` must not hold them yet. Each version is reached from the
// tables of version 1 by applying the later changes in order.
void make_old_version_copy(const std::filesystem::path& from, const std::filesystem::path& to, int version) {
    if (version != 1 && version != 4 && version != 5)
        throw std::logic_error("no fixture for schema version " + std::to_string(version));
    const std::vector<run_record> runs = result_store::open_existing(from).load_runs();  // in the order of their ids
    sqlite3* db = nullptr;
    if (sqlite3_open(to.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + to.string());
    try {
        exec_sql(db, version_1_tables);
        exec_sql(db, "INSERT INTO store_info VALUES ('schema_version', '" + std::to_string(version) + "')");
        // Stays attached until the version changes are done, since they read program_commit and
        // the encoded distributions from source.
        attach(db, from, "source");
        // The columns the first runs table has, by name: later versions added others.
        const std::string columns = first_value(db, "SELECT group_concat(name) FROM pragma_table_info('runs')");
        // The insert goes by position, so the select lists the columns in the order of the new
        // table; a star would fail on a source with more columns. The ids are copied too, and the
        // child rows and later updates rely on them.
        exec_sql(db, "INSERT INTO main.runs SELECT " + columns + " FROM source.runs");
        if (version >= 4) exec_sql(db, version_4_additions);
        if (version == 5) exec_sql(db, version_5_changes);
        exec_sql(db, "DETACH DATABASE source");
        // Version 5 has dropped the child tables and taken the encoded rows from the source, so
        // only earlier versions get a row per number.
        if (version < 5) {
            // One transaction for all rows, because otherwise every insert would be committed to
            // disk by itself.
            exec_sql(db, "BEGIN");
            write_child_rows(db, run_ids(db), runs);
            exec_sql(db, "COMMIT");
        }
        // The journal mode is kept in the file, so later connections find it in WAL mode. It
        // cannot be switched to WAL inside a transaction, hence after the commit.
        exec_sql(db, "PRAGMA journal_mode = WAL");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

namespace {

// Gives the first column of the first row as text. An SQL error, a NULL and an empty result each
// come back as text as well, so a failed comparison in a test shows what happened.
std::string first_value(sqlite3* handle, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value = "(no row)";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) value = sqlite3_errmsg(handle);
    else if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_type(statement, 0) == SQLITE_NULL
                    ? "NULL"
                    : reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

void attach(sqlite3* handle, const std::filesystem::path& db, const char* as) {
    sqlite3_stmt* statement = nullptr;
    // The path is bound as a parameter, so quotes in it need no escaping. The schema name cannot
    // be bound and is pasted in, so it has to be a plain identifier.
    sqlite3_prepare_v2(handle, (std::string("ATTACH DATABASE ?1 AS ") + as).c_str(), -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, db.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

}  // namespace

// Opens the file read-only, so looking at an old database cannot change or upgrade it.
std::string raw_value(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    const std::string value = first_value(handle, sql);
    sqlite3_close(handle);
    return value;
}

void raw_change(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    try {
        exec_sql(handle, sql);
    } catch (...) {
        // Closed on both paths, so no open handle holds a lock on the database after a failed
        // statement.
        sqlite3_close(handle);
        throw;
    }
    sqlite3_close(handle);
}

std::string raw_value_attached(const std::filesystem::path& a, const std::filesystem::path& b, const std::string& sql) {
    sqlite3* handle = nullptr;
    // The main database is an empty one in memory; the SQL reaches the two files as a.runs and
    // b.runs, for example to compare them in one query.
    sqlite3_open(":memory:", &handle);
    attach(handle, a, "a");
    attach(handle, b, "b");
    const std::string value = first_value(handle, sql);
    sqlite3_close(handle);
    return value;
}

// Reads the runs through the store's point reader and returns them in order of id. A first pass by
// plain SQL finds each run's point and replication; the second looks each of them up.
std::vector<run_record> all_runs(const std::filesystem::path& db) {
    // Each run's point (its seed plus its replication is the point's seed), from SQL.
    std::vector<std::pair<parameter_values, int>> runs;
    {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        std::string columns;
        // The parameter columns come first and replication last, so column i is parameter i and
        // replication is column parameter_count.
        for (const parameter_info& p : parameter_table()) columns += std::string(p.column) + ", ";
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(handle, ("SELECT " + columns + "replication FROM runs ORDER BY id").c_str(), -1, &rows,
                           nullptr);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            // A rule is stored by its name; a value the run's rules do not use as NULL.
            parameter_values values{};
            for (std::size_t i = 0; i < parameter_count; ++i) {
                const parameter_info& p = parameter_table()[i];
                const int column = static_cast<int>(i);
                if (sqlite3_column_type(rows, column) == SQLITE_NULL)
                    values[i] = *p.default_value;
                else if (p.kind == parameter_kind::choice)
                    values[i] = find_choice(p, reinterpret_cast<const char*>(sqlite3_column_text(rows, column))).value();
                else
                    values[i] = sqlite3_column_double(rows, column);
            }
            const int replication = sqlite3_column_int(rows, static_cast<int>(parameter_count));
            // Turns the run's own seed into that of its point: stored seeds 9, 8 and 7 with
            // replications 0, 1 and 2 all give 9, so the three runs share one point.
            values[index_of(parameter_id::seed)] += replication;
            runs.emplace_back(values, replication);
        }
        // The statement goes first, because sqlite3_close refuses a connection that still has one.
        sqlite3_finalize(rows);
        sqlite3_close(handle);
    }
    result_store store = result_store::open_existing(db);
    std::vector<figure> figures;
    for (const figure_info& f : figure_table()) figures.push_back(f.id);
    point_runs reader = store.runs_by_point({figures, true, true, true});
    std::vector<run_record> records;
    for (const auto& [point, replication] : runs) {
        reader.seek(point, replication + 1);
        run_record record;
        while (reader.next(record))
            if (record.replication == replication) records.push_back(record);
    }
    return records;
}

}  // namespace resmac::study::testing
