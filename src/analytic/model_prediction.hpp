#pragma once

// The model's predicted figures for one set of run parameters, in the units
// and under the conventions of the simulator's report, so that every reader
// can hold them against a run's results figure by figure.

#include <array>
#include <optional>
#include <vector>

#include "model/core/parameters.hpp"
#include "model/tables/figure_table.hpp"

namespace resmac {

enum class load_regime {
    saturated,         // every user always has a head-of-line packet
    below_saturation,  // the offered load keeps the queues from filling
};

struct model_prediction {
    load_regime regime = load_regime::saturated;
    int iterations = 0;      // of the fixed point
    bool converged = false;  // the fixed point met its tolerance within the iteration limit
    // lambda * E[T]: the offered load against what one user can serve; none
    // when no arrival rate was given.
    std::optional<double> offered_load;

    // One per figure of the report's first block, in its unit; none where
    // the model does not cover the figure in this regime.
    std::array<std::optional<double>, figure_count> figures{};
    std::optional<double> value(figure f) const { return figures[index_of(f)]; }

    std::vector<double> uncollided_distribution;  // Q[u], u = 0..min(N, m)
    std::vector<double> success_by_attempt;       // attempts 1..R (R at most 100), index 0 is attempt 1
    double max_attempt_loss_prob = 0;             // drop probability
    std::vector<double> attempt_share;            // attempts 1..R, index 0 is attempt 1
    double mean_attempts = 0;                     // requests per packet
};

// The model's work grows with the square of the users; beyond this many a
// prediction would no longer take a moment, and front ends refuse it.
inline constexpr int largest_model_users = 2000;

// The arrival rate and buffer size are optional: without an arrival rate
// (arrival_rate 0) the users are taken as saturated and the waiting time and
// total delay, which need the buffer, are left out; buffer_size 0 leaves
// them out too.
model_prediction predict(const run_parameters& parameters);

}  // namespace resmac
