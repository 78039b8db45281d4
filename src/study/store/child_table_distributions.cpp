/*
 * Reads a run's distributions from four tables that hold one row per element, through statements
 * prepared in the constructor and run again for each run id. read() replaces the four lists in the
 * results and fills the re-attempt groups before their offset shares, since a share is appended to
 * the group its row names.
 */
#include "study/store/child_table_distributions.hpp"

namespace resmac::study {
namespace {

// read() picks these statements by position, so a new order here needs the same one there.
constexpr const char* child_sql[] = {
    "SELECT share FROM uncollided_shares WHERE run_id = ?1 ORDER BY i",
    "SELECT mean_offset FROM reattempt_groups WHERE run_id = ?1 ORDER BY reattempt",
    "SELECT reattempt, share FROM reattempt_offsets WHERE run_id = ?1 ORDER BY reattempt, frame_offset",
    "SELECT success_share, attempt_share FROM attempt_shares WHERE run_id = ?1 ORDER BY attempt",
};

}  // namespace

child_table_distributions::child_table_distributions(sqlite_connection& db) {
    for (const char* sql : child_sql) children_.push_back(std::make_unique<sqlite_statement>(db, sql));
}

const std::vector<const char*>& child_table_distributions::tables() {
    static const std::vector<const char*> names{"uncollided_shares", "reattempt_groups", "reattempt_offsets",
                                                "attempt_shares"};
    return names;
}

void child_table_distributions::read(std::int64_t run_id, run_results& results) {
    for (auto& child : children_) {
        // SQLite refuses to bind to a statement that has been stepped and not reset.
        child->reset();
        child->bind(1, run_id);
    }
    sqlite_statement& uncollided = *children_[0];
    sqlite_statement& groups = *children_[1];
    sqlite_statement& offsets = *children_[2];
    sqlite_statement& attempts = *children_[3];
    results.uncollided_distribution.clear();
    while (uncollided.step()) results.uncollided_distribution.push_back(uncollided.real(0));
    results.reattempts.clear();
    while (groups.step()) results.reattempts.push_back({{}, groups.real(0)});
    while (offsets.step()) {
        // Re-attempts count from 1, so a row with 2 goes to reattempts[1]. A negative number wraps
        // to a huge j and is skipped, like 0 and numbers past the last group.
        const auto j = static_cast<std::size_t>(offsets.integer(0));
        if (j >= 1 && j <= results.reattempts.size()) results.reattempts[j - 1].offset_share.push_back(offsets.real(1));
    }
    results.success_by_attempt.clear();
    results.attempt_share.clear();
    while (attempts.step()) {
        results.success_by_attempt.push_back(attempts.real(0));
        results.attempt_share.push_back(attempts.real(1));
    }
}

}  // namespace resmac::study
