#pragma once

// The report's label of each figure of the first block, verbatim (trailing
// blanks included), in figure order.

#include <array>
#include <string>
#include <string_view>

#include "model/figure_table.hpp"
#include "model/table_order.hpp"

namespace resmac {

struct figure_label {
    figure id;
    std::string_view label;
};

inline constexpr std::array<figure_label, figure_count> figure_labels{{
    {figure::contention_prob, "mean contention prob= "},
    {figure::blocking_prob, "mean blocking prob="},
    {figure::frame_blocking_prob, "frame based mean blocking prob= "},
    {figure::failure_prob, "mean failure prob = "},
    {figure::service_time, "mean service time (ms)="},
    {figure::service_time_sd, "std dev of service time (ms)= "},
    {figure::waiting_time, "mean waiting time (ms)= "},
    {figure::waiting_time_var, "variance of waiting time (ms^2)= "},
    {figure::total_delay, "mean total delay (ms)= "},
    {figure::total_delay_var, "variance of total delay (ms^2)= "},
    {figure::queue_utilization, "mean queue_utliization = "},
    {figure::network_throughput, "normalized network throughput= "},
    {figure::user_throughput, "user throughput (pkt/ms) = "},
    {figure::data_slot_delay, "mean data slot delay (v)= "},
    {figure::y_dash, "mean Y_dash= "},
    {figure::z, "mean Z= "},
    {figure::max_attempt_failure_prob, "mean probability of requests failing maximum attempts= "},
    {figure::overflow_prob, "mean probability of buffer overflow at an SS= "},
}};

static_assert(rows_in_id_order(figure_labels), "one label per figure, in figure order");

constexpr std::string_view report_label(figure f) { return figure_labels[index_of(f)].label; }

// The label without its trailing "=" and blanks: "mean total delay (ms)".
std::string figure_caption(figure f);

}  // namespace resmac
