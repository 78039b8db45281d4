#include "analytic/model_prediction.hpp"

#include <algorithm>
#include <cmath>

#include "analytic/contention_fixed_point.hpp"
#include "analytic/packet_moments.hpp"
#include "model/core/durations.hpp"

namespace resmac {

namespace {

// Sums over a packet's attempts, each weighted by how often a packet makes it.
struct attempt_totals {
    double attempts = 0, collided = 0, uncollided = 0, blocked = 0, failed = 0;
    double granted = 0, grant_slot = 0;
};

attempt_totals totals_of(const contention_solution& s) {
    attempt_totals t;
    for (std::size_t a = 0; a < s.profile.attempts.size(); ++a) {
        const attempt_outcome o = attempt_at(s, static_cast<int>(a) + 1);
        const double w = s.expected_attempts[a];
        t.attempts += w;
        t.collided += w * o.collided;
        t.uncollided += w * (1.0 - o.collided);
        t.blocked += w * o.blocked;
        t.failed += w * o.failure;
        t.granted += w * o.granted;
        t.grant_slot += w * o.grant_slot;
    }
    return t;
}

// Per-attempt rows as the report forms them, R rows (100 without a limit,
// the last one gathering attempts 100 and later).
void fill_attempt_rows(model_prediction& out, const contention_solution& s, const run_parameters& p,
                       double drop, double attempts) {
    const int rows = stored_max_attempt(p.max_attempt);
    const bool unlimited = attempts_unlimited(p.max_attempt);
    for (int a = 1; a <= rows; ++a) {
        const attempt_outcome o = attempt_at(s, a);
        const bool gathers_rest = unlimited && a == rows;
        // Without a limit every packet is delivered at last: from attempt a
        // on, all that reach it.
        const double delivered = gathers_rest ? o.reach : o.reach * o.granted;
        const double sent = gathers_rest ? o.reach / (1.0 - o.failure) : o.reach;
        out.success_by_attempt.push_back(delivered / (1.0 - drop));
        out.attempt_share.push_back(sent / attempts);
    }
}

struct frame_totals {
    double uncollided = 0, used = 0, blocked = 0;
};

frame_totals frame_totals_of(const std::vector<double>& q, int k) {
    frame_totals t;
    for (std::size_t u = 0; u < q.size(); ++u) {
        t.uncollided += q[u] * u;
        t.used += q[u] * std::min<double>(u, k);
        t.blocked += q[u] * std::max<double>(0, static_cast<double>(u) - k);
    }
    return t;
}

void set(model_prediction& out, figure f, double seconds_or_ratio) {
    out.figures[index_of(f)] = seconds_or_ratio * figure_row(f).scale;
}

double frames(double count) { return count * FRAME_DURATION; }

// The figures both regimes share: probabilities, the frame's uncollided
// requests and the time from the first request to the delivery.
void contention_figures(model_prediction& out, const contention_solution& s, const attempt_totals& t,
                        const service_moments& service, const run_parameters& p) {
    const frame_totals frame = frame_totals_of(s.uncollided_distribution, p.num_data_slots);
    set(out, figure::contention_prob, t.collided / t.attempts);
    set(out, figure::blocking_prob, t.blocked / t.uncollided);
    set(out, figure::frame_blocking_prob, frame.blocked / frame.uncollided);
    set(out, figure::failure_prob, t.failed / t.attempts);
    set(out, figure::network_throughput, frame.used / p.num_data_slots);
    set(out, figure::data_slot_delay, t.grant_slot / t.granted * DATA_SLOT_DURATION);
    set(out, figure::y_dash, frames(service.mean_if_delivered));
    set(out, figure::max_attempt_failure_prob, out.max_attempt_loss_prob);
}

// In saturation every buffer is full: buffer_size - 1 packets wait behind
// the one in service, so by Little's law a packet waits for that many
// services, independent of its own.
void saturated_figures(model_prediction& out, const service_moments& service, const attempt_totals& t,
                       const run_parameters& p) {
    const double variance = service.second_moment - service.mean * service.mean;
    set(out, figure::service_time, frames(service.mean));
    set(out, figure::service_time_sd, frames(std::sqrt(variance)));
    set(out, figure::queue_utilization, 1.0);
    set(out, figure::user_throughput, service.success / service.mean / (FRAME_DURATION * 1000));
    if (p.arrival_rate > 0) set(out, figure::overflow_prob, 1.0 - 1.0 / (p.arrival_rate * frames(service.mean)));
    if (p.buffer_size > 0) {
        const double waiting = p.buffer_size - 1;
        const double data_slot = t.grant_slot / t.granted;
        set(out, figure::waiting_time, frames(waiting * service.mean));
        set(out, figure::waiting_time_var, frames(1) * frames(waiting * variance));
        set(out, figure::total_delay, frames(waiting * service.mean + service.mean_if_delivered) +
                                          p.num_request_slots * REQUEST_SLOT_DURATION + data_slot * DATA_SLOT_DURATION);
    }
}

// Below saturation a packet that finds its queue empty starts its service on
// arrival and waits a uniform part of a frame, half a frame on average, for
// the next request subframe. With P0 the chance a Poisson arrival finds the
// queue empty, the queue is busy a share lambda (E[T] + P0 / 2) of the time,
// so P0 = (1 - lambda E[T]) / (1 + lambda / 2).
void below_saturation_figures(model_prediction& out, const service_moments& service, double packets_per_frame) {
    const double lambda = packets_per_frame;
    const double empty = (1.0 - lambda * service.mean) / (1.0 + lambda / 2);
    const double mean = service.mean + empty / 2;
    const double second_moment = service.second_moment + empty * (service.mean + 1.0 / 3);
    set(out, figure::service_time, frames(mean));
    set(out, figure::service_time_sd, frames(std::sqrt(second_moment - mean * mean)));
    set(out, figure::queue_utilization, 1.0 - empty);
    set(out, figure::user_throughput, lambda * service.success / (FRAME_DURATION * 1000));
}

}  // namespace

model_prediction predict(const run_parameters& p) {
    const double packets_per_frame = p.arrival_rate * FRAME_DURATION;
    contention_solution solution = solve_contention(p, std::nullopt);
    model_prediction out;
    if (p.arrival_rate > 0) {
        out.offered_load = packets_per_frame * solution.mean_cycle;
        if (*out.offered_load < 1.0) {
            out.regime = load_regime::below_saturation;
            solution = solve_contention(p, packets_per_frame);
            out.offered_load = packets_per_frame * solution.mean_cycle;
        }
    }
    out.iterations = solution.iterations;
    out.converged = solution.converged;
    out.uncollided_distribution = solution.uncollided_distribution;

    const attempt_totals totals = totals_of(solution);
    const service_moments service = service_moments_of(solution);
    out.mean_attempts = totals.attempts;
    out.max_attempt_loss_prob = 1.0 - service.success;
    fill_attempt_rows(out, solution, p, out.max_attempt_loss_prob, totals.attempts);
    contention_figures(out, solution, totals, service, p);
    if (out.regime == load_regime::saturated)
        saturated_figures(out, service, totals, p);
    else
        below_saturation_figures(out, service, packets_per_frame);
    return out;
}

}  // namespace resmac
