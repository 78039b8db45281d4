#pragma once

// Where the requests of each attempt land, as the model needs it: the
// request slots grouped into classes that every attempt treats alike, and
// per attempt the chance of each slot and the moments of the frame gap.

#include <vector>

#include "model/core/parameters.hpp"

namespace resmac {

// Request slots first .. first + size - 1 (numbered from 1). Within a class
// every attempt puts the same probability on each slot.
struct slot_class {
    int first = 1;
    int size = 0;
};

// One attempt's draw d, uniform in 1..W_a: its slot ((d - 1) mod m) + 1 and
// its frame gap, ceil(d / m) - 1 frames for a first attempt and ceil(d / m)
// for a re-attempt.
struct attempt_profile {
    int window = 0;                        // W_a
    std::vector<double> slot_probability;  // per class: pi_a(i) of one slot of it
    std::vector<double> gap_given_slot;    // per class: mean frame gap given the slot lies in it
    double mean_gap = 0;                   // g_a
    double gap_second_moment = 0;          // E[gap^2]
};

struct backoff_profile {
    std::vector<slot_class> classes;
    // Attempts 1..L (index 0 is attempt 1). With a limit R these are all R
    // attempts; without one, the last stands for itself and every later
    // attempt, which all draw among the same W_max slots.
    std::vector<attempt_profile> attempts;
    bool last_repeats = false;
};

// W_a, the window attempt a draws among, as the simulator's backoff rule forms it.
int attempt_window(const run_parameters& parameters, int attempt);

backoff_profile build_backoff_profile(const run_parameters& parameters);

}  // namespace resmac
