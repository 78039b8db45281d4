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

// The parameters as columns of `runs`, in table order.
std::vector<std::string> parameter_columns();

// Every column of `runs` after `id`, in the order inserts and full reads use
// them. A database older than the commit column reads it as 'unknown'.
std::vector<std::string> run_columns(int schema_version);

// The commit column where the database has one, else its value for older runs.
std::string program_commit_column(int schema_version);

std::string joined(const std::vector<std::string>& names);

// The point a run belongs to, as index columns: the parameters other than
// the seed, then the seed of the point's replication 0, which is the run's
// seed plus its replication.
std::vector<std::string> point_key_columns();
// As many as the arguments: the seed's place holds the point's seed.
inline constexpr int point_key_size = static_cast<int>(parameter_count);

// "k1 IS ?1 AND ... AND replication >= 0 AND replication < ?20": the runs of
// one point (bound by bind_point_key) with a replication below the last
// parameter, in the index's own expressions so that SQLite reads them through
// it. IS, because a parameter the point's rules do not use is NULL.
std::string point_runs_condition();

// Binds a point's values (seed of replication 0) to parameters 1 to 11 of
// a statement that compares point_key_columns() with them, in that order.
void bind_point_key(sqlite_statement& statement, const parameter_values& point);

// How a run's parameters are stored: integers as integers, reals as reals, a
// rule by its name, and in `runs` a parameter the run's rules do not use as
// NULL. The claims' key cannot hold NULL and keeps the default there.
enum class unused_parameters { null, at_default };

// Binds the parameters in table order from `first` on.
void bind_parameters(sqlite_statement& statement, const parameter_values& values, int first,
                     unused_parameters unused = unused_parameters::null);
// Reads them back: a NULL reads as the default. A rule name this build does
// not know is a store_error.
parameter_values read_parameters(const sqlite_statement& row, int first);


}  // namespace resmac::study
