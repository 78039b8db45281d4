#pragma once

namespace resmac {

// Frames per interval of a run's time series, where none is given.
inline constexpr int default_series_frames = 100;

// The eleven values that fully determine one run, in command-line order, and
// the interval of its time series, which only a run that records one reads.
// max_attempt is kept as given (100 or more means no limit); mac_system
// stores it capped at 100.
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
};

// R of 100 or more means no limit on the attempts; the model then keeps R as 100.
inline constexpr int unlimited_max_attempt = 100;
constexpr bool attempts_unlimited(int max_attempt) { return max_attempt >= unlimited_max_attempt; }
constexpr int stored_max_attempt(int max_attempt) {
    return attempts_unlimited(max_attempt) ? unlimited_max_attempt : max_attempt;
}

}  // namespace resmac
