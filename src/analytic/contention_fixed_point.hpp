#pragma once

// The decoupled model of contention and blocking: each user sees the others
// as independent and stationary, and the per-attempt failure probabilities
// f_a are the fixed point of the map from f to the failures the users'
// resulting sending probabilities cause.

#include <optional>
#include <vector>

#include "analytic/attempt_profile.hpp"
#include "model/core/parameters.hpp"

namespace resmac {

// Everything the figures are formed from, at the fixed point.
struct contention_solution {
    backoff_profile profile;
    std::vector<double> failure;            // f_a, per listed attempt
    std::vector<double> reach;              // rho_a: the chance a packet makes attempt a
    std::vector<double> expected_attempts;  // w_a: attempts a per packet (the repeating last: a and all later)
    double mean_cycle = 0;                  // E[T] = 1 + sum_a w_a g_a frames
    std::vector<double> sending;            // q_i per frame of one slot of each class
    std::vector<double> collision;          // c_i per class
    std::vector<double> blocked_if_alone;   // beta_i per class
    std::vector<double> grant_slot_if_alone;  // E[data slot; granted | alone in slot i] per class
    std::vector<double> uncollided_distribution;  // Q[u], u = 0..min(N, m)
    int iterations = 0;
    bool converged = false;
};

inline constexpr double fixed_point_tolerance = 1e-12;
inline constexpr int fixed_point_iteration_limit = 100000;

// Saturation (no offered load): every user always has a head-of-line packet,
// so it starts a packet each 1 / E[T] frames. With an offered load of
// lambda packets per frame and user, it starts lambda instead.
contention_solution solve_contention(const run_parameters& parameters, std::optional<double> packets_per_frame);

}  // namespace resmac
