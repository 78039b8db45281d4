#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameters.hpp"

namespace resmac {

// The eighteen figures of the report's first block, in report order.
enum class figure : std::size_t {
    contention_prob,
    blocking_prob,
    frame_blocking_prob,
    failure_prob,
    service_time,
    service_time_sd,
    waiting_time,
    waiting_time_var,
    total_delay,
    total_delay_var,
    queue_utilization,
    network_throughput,
    user_throughput,
    data_slot_delay,
    y_dash,
    z,
    max_attempt_failure_prob,
    overflow_prob,
};
inline constexpr std::size_t figure_count = 18;

struct figure_info {
    figure id;
    std::string_view name;   // identifier for tools (databases, plots)
    std::string_view label;  // the report's label line, verbatim
    std::string_view unit;   // "" for probabilities and ratios
};

// Every figure of the first block with its report label and unit, in report order.
const std::array<figure_info, figure_count>& figure_table();

struct reattempt_group {
    std::vector<double> offset_share;  // K[f] for frame offsets f = 1..B_j, index 0 is f = 1
    double mean_offset = 0;            // mean of K^j
};

// Everything a run produces, before any formatting. The report printer turns
// it into text; other tools store or aggregate it.
struct run_results {
    run_parameters parameters;
    int stored_max_attempt = 0;  // R as the model uses it (at most 100)

    std::array<double, figure_count> figures{};
    double value(figure f) const { return figures[static_cast<std::size_t>(f)]; }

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
};

}  // namespace resmac
