#pragma once

#include <string>
#include <vector>

#include "model/tables/parameter_table.hpp"
#include "study/store/sqlite_handle.hpp"

namespace resmac::study {

// The columns of the `runs` table, named from the parameter and figure tables.

// Columns after the eleven arguments and before the figures, in insert order.
inline constexpr const char* run_detail_columns[] = {"replication",    "status",    "message",        "program_version",
                                                     "program_commit", "wall_time", "events_executed"};

// Every column of `runs` after `id`, in the order inserts and full reads use
// them. A database older than the commit column reads it as 'unknown'.
std::vector<std::string> run_columns(int schema_version);

// The commit column where the database has one, else its value for older runs.
std::string program_commit_column(int schema_version);

std::string joined(const std::vector<std::string>& names);

// The point a run belongs to, as index columns: the arguments other than the
// seed, then the seed of the point's replication 0, which is the run's seed
// plus its replication.
std::vector<std::string> point_key_columns();
// As many as the arguments: the seed's place holds the point's seed.
inline constexpr int point_key_size = static_cast<int>(parameter_count);

// "k1 = ?1 AND ... AND replication >= 0 AND replication < ?12": the runs of
// one point (bound by bind_point_key) with a replication below parameter 12,
// in the index's own expressions so that SQLite reads them through it.
std::string point_runs_condition();

// Binds a point's values (seed of replication 0) to parameters 1 to 11 of
// a statement that compares point_key_columns() with them, in that order.
void bind_point_key(sqlite_statement& statement, const parameter_values& point);

// Binds the arguments in table order from `first` on, integers as integers.
void bind_parameters(sqlite_statement& statement, const parameter_values& values, int first);
parameter_values read_parameters(const sqlite_statement& row, int first);

}  // namespace resmac::study
