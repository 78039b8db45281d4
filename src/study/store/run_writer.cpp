#include "study/store/run_writer.hpp"

#include <algorithm>
#include <limits>

#include <sqlite3.h>

#include "study/store/run_columns.hpp"
#include "study/store/schema.hpp"

namespace resmac::study {
namespace {

std::string insert_run_sql() {
    const std::vector<std::string> columns = run_columns(current_schema_version());
    std::string placeholders;
    for (std::size_t i = 1; i <= columns.size(); ++i) placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return "INSERT INTO runs (" + joined(columns) + ") VALUES (" + placeholders + ") ON CONFLICT DO NOTHING";
}

// Well below SQLite's limit on the parameters of one statement.
constexpr std::size_t offsets_per_statement = 128;

}  // namespace

run_writer::run_writer(sqlite_connection& db)
    : db_(db),
      run_(db, insert_run_sql()),
      uncollided_(db, "INSERT INTO uncollided_shares VALUES (?1, ?2, ?3)"),
      group_(db, "INSERT INTO reattempt_groups VALUES (?1, ?2, ?3)"),
      attempt_(db, "INSERT INTO attempt_shares VALUES (?1, ?2, ?3, ?4)") {}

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
    for (double value : record.results.figures) run_.bind(index++, value);
    run_.bind(index++, record.results.max_attempt_loss_prob);
    run_.step();
    run_.reset();
    if (sqlite3_changes(db_.handle()) == 0) return false;
    write_distributions(sqlite3_last_insert_rowid(db_.handle()), record.results);
    return true;
}

sqlite_statement& run_writer::offsets_statement(std::size_t count) {
    std::unique_ptr<sqlite_statement>& statement = offsets_by_count_[count];
    if (!statement) {
        // Rows k = 0..count-1: frame offset ?3 + k with its share ?(k + 4).
        std::string sql = "INSERT INTO reattempt_offsets VALUES ";
        for (std::size_t k = 0; k < count; ++k)
            sql += (k > 0 ? ", " : "") + std::string("(?1, ?2, ?3 + ") + std::to_string(k) + ", ?" +
                   std::to_string(k + 4) + ")";
        statement = std::make_unique<sqlite_statement>(db_, sql);
    }
    return *statement;
}

void run_writer::write_distributions(std::int64_t run_id, const run_results& results) {
    for (std::size_t i = 0; i < results.uncollided_distribution.size(); ++i) {
        uncollided_.bind(1, run_id);
        uncollided_.bind(2, static_cast<std::int64_t>(i));
        uncollided_.bind(3, results.uncollided_distribution[i]);
        uncollided_.step();
        uncollided_.reset();
    }
    for (std::size_t j = 0; j < results.reattempts.size(); ++j) {
        const reattempt_group& g = results.reattempts[j];
        group_.bind(1, run_id);
        group_.bind(2, static_cast<std::int64_t>(j + 1));
        group_.bind(3, g.mean_offset);
        group_.step();
        group_.reset();
        // A run has dozens of frame offsets: one statement for up to
        // offsets_per_statement of them costs far less than a step per row.
        for (std::size_t first = 0; first < g.offset_share.size(); first += offsets_per_statement) {
            const std::size_t count = std::min(offsets_per_statement, g.offset_share.size() - first);
            sqlite_statement& offsets = offsets_statement(count);
            offsets.bind(1, run_id);
            offsets.bind(2, static_cast<std::int64_t>(j + 1));
            offsets.bind(3, static_cast<std::int64_t>(first + 1));
            for (std::size_t k = 0; k < count; ++k) offsets.bind(static_cast<int>(k) + 4, g.offset_share[first + k]);
            offsets.step();
            offsets.reset();
        }
    }
    const std::size_t attempts = std::max(results.success_by_attempt.size(), results.attempt_share.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t a = 0; a < attempts; ++a) {
        attempt_.bind(1, run_id);
        attempt_.bind(2, static_cast<std::int64_t>(a + 1));
        attempt_.bind(3, a < results.success_by_attempt.size() ? results.success_by_attempt[a] : nan);
        attempt_.bind(4, a < results.attempt_share.size() ? results.attempt_share[a] : nan);
        attempt_.step();
        attempt_.reset();
    }
}

}  // namespace resmac::study
