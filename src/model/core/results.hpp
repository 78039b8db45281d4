#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "model/tables/figure_table.hpp"
#include "model/core/parameters.hpp"
#include "model/core/series.hpp"

namespace resmac {

struct reattempt_group {
    std::vector<double> offset_share;  // K[f] for frame offsets f = 1..B_j, index 0 is f = 1
    double mean_offset = 0;            // mean of K^j
};

// Everything a run produces, before any formatting. The text library turns
// it into the report; other tools store or aggregate it.
struct run_results {
    run_parameters parameters;
    int stored_max_attempt = 0;  // R as the model uses it (at most 100)

    std::array<double, figure_count> figures{};
    double value(figure f) const { return figures[index_of(f)]; }

    std::vector<double> uncollided_distribution;  // Q[i], i = 0..min(N, m)
    std::vector<reattempt_group> reattempts;      // re-attempts j = 1..R-1, index 0 is j = 1
    std::vector<double> success_by_attempt;       // attempts 1..R, index 0 is attempt 1
    double max_attempt_loss_prob = 0;
    std::vector<double> attempt_share;            // attempts 1..R, index 0 is attempt 1

    // Consistency messages written while the run went on, in order. A run
    // whose last message stopped it has `stopped_early` set and no figures.
    std::vector<std::string> diagnostics;
    bool stopped_early = false;

    double events_executed = 0;

    // The run's time series, when it was asked to record one.
    run_series series;
};

}  // namespace resmac
