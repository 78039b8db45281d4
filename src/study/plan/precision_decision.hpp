#pragma once

#include <limits>
#include <vector>

#include "model/tables/figure_table.hpp"
#include "study/plan/study_file.hpp"

namespace resmac::study {

// What the store holds of one replication of a point, for the figures of a
// precision target.
struct replication_values {
    bool stored = false;          // finished, done or failed
    std::vector<double> figures;  // one per target figure, in its order; NaN when not a number or failed
};

// Where a point stands against a precision target.
struct point_decision {
    int replications = 0;          // the replications the point needs as things stand
    bool settled = false;          // all of them are stored and no batch will be added
    bool stopped_at_max = false;   // settled at the maximum with a figure still above the target
    int judged = 0;                // replications of the last complete batch judged (0: none yet)
    // At the last judgement: the largest relative half-width among the figures
    // that could be judged (NaN when none could, or one had fewer than two values),
    // and the figures whose mean was 0 or not a number, which hold no point back.
    double reached = std::numeric_limits<double>::quiet_NaN();
    std::vector<figure> unjudged;
};

// Judges the complete batches of a point in order, `min` replications first
// and `batch` more each time, until every judgeable figure's half-width over
// its mean is at most the target or the maximum is reached. Only what is
// stored decides, never the order it came in, so every way of running the
// study ends at the same counts. `replications[i]` is replication i; missing
// entries are not stored.
point_decision decide_point(const precision_target& target, const std::vector<replication_values>& replications);

}  // namespace resmac::study
