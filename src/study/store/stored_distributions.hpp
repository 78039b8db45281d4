#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/core/results.hpp"
#include "study/store/child_table_distributions.hpp"
#include "study/store/sqlite_handle.hpp"

namespace resmac::study {

// Reads the distributions of stored runs in the form the database's schema
// version keeps them: encoded, one row per run, or in the older child tables.
class stored_distributions {
public:
    stored_distributions(sqlite_connection& db, int schema_version);

    // An expression to select from `runs` beside the run's id: the encoded
    // distributions of the run, or NULL where the child tables hold them.
    static std::string column_sql(int schema_version);

    // The distributions of the run with `run_id` into `results`, from column
    // `encoded` of `row` (selected by column_sql) or from the child tables.
    void read(const sqlite_statement& row, int encoded, std::int64_t run_id, run_results& results);

private:
    sqlite_connection& db_;
    std::optional<child_table_distributions> children_;  // only in a database of the older form
};

}  // namespace resmac::study
