#pragma once

namespace resmac {

// Frames per interval of a run's time series, where none is given.
inline constexpr int default_series_frames = 100;

// The values that fully determine one run: the eleven of the command line, in
// its order, then the interval of its time series, which only a run that
// records one reads, then the protocol's rules and the values only some
// rules use.
// max_attempt is kept as given (100 or more means no limit); mac_system
// stores it capped at 100. A rule is the index of its class in its rule list
// (model/policies/rule_lists.hpp); 0 is the model's own rule.
struct run_parameters {
    int initial_window = 0;     // W_0, request slots
    int truncation_number = 0;  // r
    int max_attempt = 0;        // R
    int num_users = 0;          // N
    int num_request_slots = 0;  // m per frame
    int num_data_slots = 0;     // k per frame
    int buffer_size = 0;        // packets per user, head packet included
    double arrival_rate = 0;    // packets per second per user
    int seed = 0;               // negative
    double transient_time = 0;  // seconds
    double simulation_time = 0; // seconds
    int series_frames = default_series_frames;  // frames per interval of the time series

    int backoff = 0;             // where each attempt's request goes
    int scheduler = 0;           // which uncollided requests get the data slots
    int traffic = 0;             // each user's arrival process
    double request_error = 0;    // chance that an uncollided request is lost
    double backoff_base = 2;     // b of the exponential backoff rule
    double on_time = 1;          // mean on period of on-off traffic, seconds
    double off_time = 1;         // mean off period of on-off traffic, seconds
    double batch_mean = 2;       // mean packets a batch of batch traffic brings
};

// R of 100 or more means no limit on the attempts; the model then keeps R as 100.
inline constexpr int unlimited_max_attempt = 100;
constexpr bool attempts_unlimited(int max_attempt) { return max_attempt >= unlimited_max_attempt; }
constexpr int stored_max_attempt(int max_attempt) {
    return attempts_unlimited(max_attempt) ? unlimited_max_attempt : max_attempt;
}

}  // namespace resmac
