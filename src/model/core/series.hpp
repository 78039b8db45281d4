#pragma once

#include <vector>

namespace resmac {

// What one interval of `frames_per_interval` frames of a run saw, from time 0
// on, transient included.
struct series_interval {
    double departed = 0;         // delivered packets that left their buffer
    double total_delay_sum = 0;  // the sum of those packets' total delays, s
    double requests = 0;         // requests whose result came
    double collided = 0;         // of them, requests that shared their slot
    double queued = 0;           // packets in all buffers, the mean over the interval's frame ends
};

// A run's time series: interval i covers [i, i + 1) times interval_duration;
// a last interval the run ends within is left out. Empty unless asked for.
struct run_series {
    int frames_per_interval = 0;
    double interval_duration = 0;  // s
    std::vector<series_interval> intervals;
};

}  // namespace resmac
