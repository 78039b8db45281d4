/*
 * Supplies the fixed texts that go with a run's figures: an identifier, the report's label and a
 * unit. The numbers stay in run_results, whose figures array is indexed by the same enum, so one
 * position means the same quantity in both.
 */
#include "model/results.hpp"

namespace resmac {

const std::array<figure_info, figure_count>& figure_table() {
    // Row i has to be the figure of enum value i, an order kept by hand: service_time is value 4
    // and the fifth row. A row left out would still compile, leaving the last one with empty texts
    // and id 0.
    static const std::array<figure_info, figure_count> table{{
        {figure::contention_prob, "contention_prob", "mean contention prob= ", ""},
        {figure::blocking_prob, "blocking_prob", "mean blocking prob=", ""},
        {figure::frame_blocking_prob, "frame_blocking_prob", "frame based mean blocking prob= ", ""},
        {figure::failure_prob, "failure_prob", "mean failure prob = ", ""},
        {figure::service_time, "service_time", "mean service time (ms)=", "ms"},
        {figure::service_time_sd, "service_time_sd", "std dev of service time (ms)= ", "ms"},
        {figure::waiting_time, "waiting_time", "mean waiting time (ms)= ", "ms"},
        {figure::waiting_time_var, "waiting_time_var", "variance of waiting time (ms^2)= ", "ms^2"},
        {figure::total_delay, "total_delay", "mean total delay (ms)= ", "ms"},
        {figure::total_delay_var, "total_delay_var", "variance of total delay (ms^2)= ", "ms^2"},
        {figure::queue_utilization, "queue_utilization", "mean queue_utliization = ", ""},
        {figure::network_throughput, "network_throughput", "normalized network throughput= ", ""},
        {figure::user_throughput, "user_throughput", "user throughput (pkt/ms) = ", "pkt/ms"},
        {figure::data_slot_delay, "data_slot_delay", "mean data slot delay (v)= ", "s"},
        {figure::y_dash, "y_dash", "mean Y_dash= ", "s"},
        {figure::z, "z", "mean Z= ", "s"},
        {figure::max_attempt_failure_prob, "max_attempt_failure_prob",
         "mean probability of requests failing maximum attempts= ", ""},
        {figure::overflow_prob, "overflow_prob", "mean probability of buffer overflow at an SS= ", ""},
    }};
    // The table is static, so the reference outlives the call.
    return table;
}

}  // namespace resmac
