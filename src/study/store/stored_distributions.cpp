/*
 * Reads a run's distributions from whichever form the database keeps. The constructor chooses once
 * from the schema version, and the presence of the child-table reader then steers each read.
 * column_sql makes the same choice, so both must be given the same version.
 */
#include "study/store/stored_distributions.hpp"

#include "study/store/distribution_codec.hpp"
#include "study/store/schema.hpp"

namespace resmac::study {

stored_distributions::stored_distributions(sqlite_connection& db, int schema_version) : db_(db) {
    if (schema_version < encoded_distributions_schema_version) children_.emplace(db);
}

std::string stored_distributions::column_sql(int schema_version) {
    // For a run without a row the subquery itself gives NULL, which read takes as no
    // distributions.
    return schema_version >= encoded_distributions_schema_version
               ? "(SELECT encoded FROM run_distributions WHERE run_id = runs.id)"
               : "NULL";
}

void stored_distributions::read(const sqlite_statement& row, int encoded, std::int64_t run_id,
                                run_results& results) {
    // Here the selected column is the constant NULL, so `row` and `encoded` go unused.
    if (children_) return children_->read(run_id, results);
    // A run without distributions (a failed one) has no row.
    if (row.is_null(encoded)) return clear_distributions(results);
    if (!decode_distributions(row.blob(encoded), results))
        throw store_error(db_.name() + ": the distributions of run " + std::to_string(run_id) +
                          " are damaged (run_distributions holds bytes that are not its encoding)");
}

}  // namespace resmac::study
