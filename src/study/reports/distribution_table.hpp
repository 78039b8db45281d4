#pragma once

// The distributions a run gives beside its figures, as the summaries, exports
// and plots name them. Each is a list of values by its index (Q[i] from i = 0,
// the others from 1); the frame offsets come as one list per re-attempt.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "model/core/results.hpp"
#include "model/tables/table_order.hpp"

namespace resmac::study {

enum class distribution {
    uncollided_distribution,
    reattempt_offset_shares,
    reattempt_mean_offsets,
    success_by_attempt,
    attempt_share,
    max_attempt_loss_prob,
};
inline constexpr std::size_t distribution_count = 6;

struct distribution_info {
    distribution id;
    std::string_view name;         // as the export of runs names it
    std::string_view index;        // the index's name for --x and --where; "" for a single value
    int first_index;               // the index of the first value
    std::string_view label;        // for headings and the y axis
    std::string_view index_label;  // for the x axis
    bool per_reattempt;            // one list per re-attempt j = 1..R-1
};

inline constexpr std::array<distribution_info, distribution_count> distribution_table{{
    {distribution::uncollided_distribution, "uncollided_distribution", "i", 0,
     "share of frames with i uncollided requests Q[i]", "uncollided requests in a frame i", false},
    {distribution::reattempt_offset_shares, "reattempt_offset_shares", "offset", 1,
     "share of the re-attempt's requests sent at each frame offset K[f]", "frame offset of the re-attempt f", true},
    {distribution::reattempt_mean_offsets, "reattempt_mean_offsets", "reattempt", 1,
     "mean frame offset of re-attempt j (mean of K^j)", "re-attempt j", false},
    {distribution::success_by_attempt, "success_by_attempt", "attempt", 1, "probability of success at the attempt",
     "attempt", false},
    {distribution::attempt_share, "attempt_share", "attempt", 1, "probability of a node being in the attempt",
     "attempt", false},
    {distribution::max_attempt_loss_prob, "max_attempt_loss_prob", "", 0,
     "probability of loss due to max attempt exceeded", "", false},
}};

constexpr std::size_t index_of(distribution d) { return static_cast<std::size_t>(d); }
static_assert(rows_in_id_order(distribution_table), "every distribution's row at the index of its enum value");

constexpr const distribution_info& distribution_row(distribution d) { return distribution_table[index_of(d)]; }

std::optional<distribution> find_distribution(std::string_view name);

// A run's values of the distribution: one list per re-attempt for the frame
// offsets, a single list otherwise (of one value for the loss to the limit).
std::vector<std::vector<double>> values_of(const run_results& results, distribution d);

}  // namespace resmac::study
