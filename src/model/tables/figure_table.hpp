#pragma once

// The figures of the report's first block as data: their identifiers for
// tools (results database, study summaries, exports, plots, bindings for
// other languages), their units and how each is reduced from the users'
// accumulators. A new figure is one row here (and its enum value), its
// accumulation in model/run/figures.cpp and its report label in text/figure_labels.hpp.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "model/tables/table_order.hpp"

namespace resmac {

// The figures in report order; the value is the figure's index in figure_table().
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

constexpr std::size_t index_of(figure f) { return static_cast<std::size_t>(f); }

// How a figure is formed from the run's accumulators.
enum class figure_reduction {
    mean_over_users,  // each user's own ratio, summed in user order and divided by N
    system_ratio,     // a ratio of two system totals, not averaged
};

struct figure_info {
    figure id;
    std::string_view name;  // identifier for tools, e.g. "total_delay"
    std::string_view unit;  // "" for probabilities and ratios
    figure_reduction reduction;
    double scale;  // applied after the reduction: 1000 turns seconds into ms, 1e6 s^2 into ms^2
};

namespace detail {
constexpr figure_info averaged(figure id, std::string_view name, std::string_view unit = "", double scale = 1) {
    return {id, name, unit, figure_reduction::mean_over_users, scale};
}
constexpr figure_info system_wide(figure id, std::string_view name) {
    return {id, name, "", figure_reduction::system_ratio, 1};
}
}  // namespace detail

inline constexpr std::array<figure_info, figure_count> figures_in_order{{
    detail::averaged(figure::contention_prob, "contention_prob"),
    detail::averaged(figure::blocking_prob, "blocking_prob"),
    detail::system_wide(figure::frame_blocking_prob, "frame_blocking_prob"),
    detail::averaged(figure::failure_prob, "failure_prob"),
    detail::averaged(figure::service_time, "service_time", "ms", 1000),
    detail::averaged(figure::service_time_sd, "service_time_sd", "ms", 1000),
    detail::averaged(figure::waiting_time, "waiting_time", "ms", 1000),
    detail::averaged(figure::waiting_time_var, "waiting_time_var", "ms^2", 1000000),
    detail::averaged(figure::total_delay, "total_delay", "ms", 1000),
    detail::averaged(figure::total_delay_var, "total_delay_var", "ms^2", 1000000),
    detail::averaged(figure::queue_utilization, "queue_utilization"),
    detail::system_wide(figure::network_throughput, "network_throughput"),
    detail::averaged(figure::user_throughput, "user_throughput", "pkt/ms"),
    detail::averaged(figure::data_slot_delay, "data_slot_delay", "s"),
    detail::averaged(figure::y_dash, "y_dash", "s"),
    detail::averaged(figure::z, "z", "s"),
    detail::averaged(figure::max_attempt_failure_prob, "max_attempt_failure_prob"),
    detail::averaged(figure::overflow_prob, "overflow_prob"),
}};

static_assert(rows_in_id_order(figures_in_order), "every figure's row at the index of its enum value");
static_assert(index_of(figure::overflow_prob) + 1 == figure_count, "figure_count counts the enum");

// Every figure of the first block, in report order.
constexpr const std::array<figure_info, figure_count>& figure_table() { return figures_in_order; }
constexpr const figure_info& figure_row(figure f) { return figures_in_order[index_of(f)]; }

// The figure with this identifier ("total_delay"), if there is one.
constexpr std::optional<figure> find_figure(std::string_view name) {
    for (const figure_info& f : figures_in_order)
        if (f.name == name) return f.id;
    return std::nullopt;
}

}  // namespace resmac
