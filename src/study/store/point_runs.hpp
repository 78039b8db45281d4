#pragma once

#include <optional>
#include <vector>

#include "model/tables/figure_table.hpp"
#include "model/tables/parameter_table.hpp"
#include "study/store/run_record.hpp"
#include "study/store/sqlite_handle.hpp"
#include "study/store/stored_distributions.hpp"

namespace resmac::study {

// The columns a reader needs; nothing else is read.
struct run_selection {
    std::vector<figure> figures;  // figure columns; the others read as NaN
    bool details = false;         // message, program version and commit, wall time, events executed
    bool distributions = false;   // the distributions and max_attempt_loss_prob
    bool series = false;          // the time series, where the run recorded one
};

// The stored runs of one point at a time, replications in ascending order,
// read row by row through the index by point. Memory does not grow with the
// number of runs.
class point_runs {
public:
    point_runs(sqlite_connection& db, run_selection selection, int schema_version);

    // Starts on the runs of the point whose replication 0 has `point` (seed
    // included) and that has `replications` replications.
    void seek(const parameter_values& point, int replications);
    // The next stored run of the point into `record`; false after the last.
    bool next(run_record& record);

private:
    run_selection selection_;
    parameter_values point_{};
    sqlite_statement runs_;
    std::optional<stored_distributions> distributions_;  // only when the selection reads them
};

}  // namespace resmac::study
