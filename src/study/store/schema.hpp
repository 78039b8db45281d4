#pragma once

#include <string>

#include "study/store/sqlite_handle.hpp"

namespace resmac::study {

// The version of the tables this build creates. `run` upgrades a database of
// an older version in place; every other command reads it as it is.
int current_schema_version();

// The first version whose runs record the git commit of the program that ran them.
inline constexpr int program_commit_schema_version = 4;
// The first version that keeps each run's distributions encoded in one row.
inline constexpr int encoded_distributions_schema_version = 5;

// The first version with the time series: the frames per interval as a
// parameter column and the runs' encoded series.
inline constexpr int series_schema_version = 6;

// An expression to select from `runs`: the run's encoded time series, or NULL
// where it has none or the database predates them.
std::string series_column_sql(int schema_version);

// Makes the database ready for `run`, in one transaction that waits for any
// other writer: creates the tables in an empty database, upgrades one of an
// older version, and refuses, before anything is written, a file that holds
// other tables or comes from a newer version.
void prepare_for_writing(sqlite_connection& db);

// The version of a results database, checked to be one this build can read;
// refuses anything else without writing.
int readable_schema_version(sqlite_connection& db);

// Lets a reader of an older database see today's parameter columns in `runs`,
// each holding its default where the database lacks it, through a view of
// this connection alone (the file is not written).
void read_missing_parameters_as_defaults(sqlite_connection& db);

}  // namespace resmac::study
