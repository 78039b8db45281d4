#pragma once

#include <cstdint>

#include "study/store/run_record.hpp"
#include "study/store/sqlite_handle.hpp"

namespace resmac::study {

// The prepared inserts of one run, its distributions and its time series, kept for the whole
// study so that each run costs only its bound values.
class run_writer {
public:
    explicit run_writer(sqlite_connection& db);

    // Inserts the run inside the caller's transaction; false (and nothing
    // written) when a run of the same identity is held already.
    bool write(const run_record& record);

private:
    void write_distributions(std::int64_t run_id, const run_results& results);
    void write_series(std::int64_t run_id, const run_series& series);

    sqlite_connection& db_;
    sqlite_statement run_;
    sqlite_statement distributions_;
    sqlite_statement series_;
};

}  // namespace resmac::study
