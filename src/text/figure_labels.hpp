#pragma once

// The report's label of each figure of the first block, verbatim (trailing
// blanks included), and the caption that plots and tables show, in figure
// order. The report keeps its own words; captions are spelled out for readers.

#include <array>
#include <string>
#include <string_view>

#include "model/tables/figure_table.hpp"
#include "model/tables/table_order.hpp"

namespace resmac {

struct figure_label {
    figure id;
    std::string_view label;    // as the report prints it
    std::string_view caption;  // for plots and tables, without the unit
};

inline constexpr std::array<figure_label, figure_count> figure_labels{{
    {figure::contention_prob, "mean contention prob= ", "mean contention probability"},
    {figure::blocking_prob, "mean blocking prob=", "mean blocking probability"},
    {figure::frame_blocking_prob, "frame based mean blocking prob= ", "frame-based mean blocking probability"},
    {figure::failure_prob, "mean failure prob = ", "mean failure probability"},
    {figure::service_time, "mean service time (ms)=", "mean service time"},
    {figure::service_time_sd, "std dev of service time (ms)= ", "standard deviation of service time"},
    {figure::waiting_time, "mean waiting time (ms)= ", "mean waiting time"},
    {figure::waiting_time_var, "variance of waiting time (ms^2)= ", "variance of waiting time"},
    {figure::total_delay, "mean total delay (ms)= ", "mean total delay"},
    {figure::total_delay_var, "variance of total delay (ms^2)= ", "variance of total delay"},
    {figure::queue_utilization, "mean queue_utliization = ", "mean queue utilization"},
    {figure::network_throughput, "normalized network throughput= ", "normalized network throughput"},
    {figure::user_throughput, "user throughput (pkt/ms) = ", "user throughput"},
    {figure::data_slot_delay, "mean data slot delay (v)= ", "mean data slot delay v"},
    {figure::y_dash, "mean Y_dash= ", "mean time from first request to completion Y'"},
    {figure::z, "mean Z= ", "mean wait for the first request Z"},
    {figure::max_attempt_failure_prob, "mean probability of requests failing maximum attempts= ",
     "mean probability of failing the last allowed attempt"},
    {figure::overflow_prob, "mean probability of buffer overflow at an SS= ", "mean probability of buffer overflow"},
}};

static_assert(rows_in_id_order(figure_labels), "one label per figure, in figure order");

constexpr std::string_view report_label(figure f) { return figure_labels[index_of(f)].label; }

// The caption with the unit, if any, in parentheses: "mean total delay (ms)".
std::string figure_caption(figure f);

}  // namespace resmac
