#pragma once

// What one packet goes through at the fixed point, attempt by attempt: the
// chance it reaches each attempt, the outcome of each, and the moments of
// its service time in frames.

#include "analytic/contention_fixed_point.hpp"

namespace resmac {

// Attempt a of a packet (any a >= 1; beyond the listed attempts, the
// repeating last one).
struct attempt_outcome {
    double reach = 0;      // rho_a
    double failure = 0;    // f_a
    double collided = 0;   // p_a
    double blocked = 0;    // B_a: uncollided, yet not granted
    double granted = 0;    // 1 - f_a
    double grant_slot = 0;  // E[data slot; granted] of one attempt a
};

attempt_outcome attempt_at(const contention_solution& solution, int attempt);

// Service of one packet in saturation, from its first request to the start
// of the request subframe after its fate is settled: T = 1 + the frame gaps
// of the attempts it makes.
struct service_moments {
    double mean = 0;            // E[T], frames
    double second_moment = 0;   // E[T^2]
    double success = 0;         // the chance the packet is delivered, not dropped
    double mean_if_delivered = 0;  // E[T | delivered]
};

service_moments service_moments_of(const contention_solution& solution);

}  // namespace resmac
