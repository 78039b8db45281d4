// Most figures are per-user ratios averaged over the users: each user's
// quotient is added in user order and the sum divided by N. Nothing guards a
// division: a user without samples contributes nan or an infinity, and the
// figure shows it.
#include "model/figures.hpp"

#include <cmath>

#include "toolkit/numeric.hpp"

namespace resmac {
namespace {

// Rounding can push a variance computed as E[x^2] - E[x]^2 a hair below zero
// when every sample is the same; that is a variance of 0. nan stays nan.
double variance_term(double mean_of_squares, double mean) {
    const double v = mean_of_squares - mean * mean;
    return v < 0 ? 0.0 : v;
}

// Service and waiting figures divide by the packets that left service either
// way, delivered or dropped; delay figures by the delivered ones only.
double left_service(const user_state& u) { return u.success_count + u.max_attempt_drop_count; }

// The per-user terms of the averaged figures, summed in user order. One pass
// over the users fills every sum: with many users, a pass per figure would
// stream the whole user table again and again.
struct per_user_sums {
    double contention = 0, blocking = 0, failure = 0, service = 0, service_sd = 0, waiting = 0, waiting_var = 0,
           total_delay = 0, total_delay_var = 0, utilization = 0, throughput = 0, data_slot_delay = 0, y_dash = 0,
           z = 0, max_attempt_failure = 0, overflow = 0, max_attempt_loss = 0;

    // counted_ms: the length of the counted period in milliseconds.
    void add(const user_state& u, double counted_ms) {
        const double left = left_service(u);
        contention += (u.request_count - u.uncollided_count) / u.request_count;
        blocking += (u.uncollided_count - u.success_count) / u.uncollided_count;
        failure += (u.request_count - u.success_count) / u.request_count;
        const double service_mean = u.service_time_sum / left;
        service += service_mean;
        service_sd += std::sqrt(variance_term(u.service_time_sq_sum / left, service_mean));
        const double waiting_mean = u.waiting_time_sum / left;
        waiting += waiting_mean;
        waiting_var += variance_term(u.waiting_time_sq_sum / left, waiting_mean);
        const double delay_mean = u.total_delay_sum / u.success_count;
        total_delay += delay_mean;
        total_delay_var += variance_term(u.total_delay_sq_sum / u.success_count, delay_mean);
        utilization += u.busy_queue_time / (u.busy_queue_time + u.empty_queue_time);
        throughput += u.success_count / counted_ms;
        data_slot_delay += u.data_slot_delay_sum / u.success_count;
        y_dash += u.y_dash_sum / u.success_count;
        z += u.z_sum / u.z_count;
        max_attempt_failure += u.max_attempt_drop_count / (u.arrival_count - u.overflow_count);
        overflow += u.overflow_count / u.arrival_count;
        max_attempt_loss += u.max_attempt_drop_count / left;
    }
};

void fill_block_a(run_results& out, const mac_system& s, const run_parameters& p) {
    per_user_sums sum;
    const double counted_ms = (p.simulation_time - p.transient_time) * 1000;
    for (int i = 1; i <= s.num_users; ++i) sum.add(s.users[i], counted_ms);
    const double N = static_cast<double>(s.num_users);
    auto set = [&](figure f, double v) { out.figures[static_cast<std::size_t>(f)] = v; };
    set(figure::contention_prob, sum.contention / N);
    set(figure::blocking_prob, sum.blocking / N);
    set(figure::frame_blocking_prob, s.blocked_total / s.uncollided_total);
    set(figure::failure_prob, sum.failure / N);
    set(figure::service_time, sum.service / N * 1000);
    set(figure::service_time_sd, sum.service_sd / N * 1000);
    set(figure::waiting_time, sum.waiting / N * 1000);
    set(figure::waiting_time_var, sum.waiting_var / N * 1000000);
    set(figure::total_delay, sum.total_delay / N * 1000);
    set(figure::total_delay_var, sum.total_delay_var / N * 1000000);
    set(figure::queue_utilization, sum.utilization / N);
    set(figure::network_throughput, s.used_data_slots / s.offered_data_slots);
    set(figure::user_throughput, sum.throughput / N);
    set(figure::data_slot_delay, sum.data_slot_delay / N);
    set(figure::y_dash, sum.y_dash / N);
    set(figure::z, sum.z / N);
    set(figure::max_attempt_failure_prob, sum.max_attempt_failure / N);
    set(figure::overflow_prob, sum.overflow / N);
    out.max_attempt_loss_prob = sum.max_attempt_loss / N;
}

void fill_uncollided_distribution(run_results& out, const mac_system& s) {
    for (int i = 0; i <= mini(s.num_users, s.num_request_slots); ++i)
        out.uncollided_distribution.push_back(s.uncollided_histogram[i] / s.frame_count);
}

void fill_reattempt_groups(run_results& out, const mac_system& s) {
    for (int j = 1; j < s.max_attempt; ++j) {
        const int span = static_cast<int>(s.reattempt_frame_histogram[j].size()) - 1;
        reattempt_group group;
        double mean = 0.0;
        for (int f = 1; f <= span; ++f) {
            group.offset_share.push_back(s.reattempt_frame_histogram[j][f] / s.reattempt_count[j]);
            mean += (f * s.reattempt_frame_histogram[j][f]) / s.reattempt_count[j];
        }
        group.mean_offset = mean;
        out.reattempts.push_back(std::move(group));
    }
}

// Per-attempt shares: for each attempt, each user's quotient summed in user
// order, for deliveries and for requests. Users are the outer loop so the
// tables are read once, front to back.
void fill_attempt_shares(run_results& out, const mac_system& s) {
    const auto cells = static_cast<std::size_t>(s.max_attempt) + 1;
    std::vector<double> delivered(cells, 0.0), sent(cells, 0.0);
    for (int i = 1; i <= s.num_users; ++i) {
        const user_state& user = s.users[i];
        for (int j = 1; j <= s.max_attempt; ++j) {
            delivered[j] += s.attempts(i, j).delivered / user.success_count;
            sent[j] += s.attempts(i, j).sent / user.request_count;
        }
    }
    const double N = static_cast<double>(s.num_users);
    for (int j = 1; j <= s.max_attempt; ++j) {
        out.success_by_attempt.push_back(delivered[j] / N);
        out.attempt_share.push_back(sent[j] / N);
    }
}

}  // namespace

run_results collect_results(const mac_system& s, const run_parameters& p, double events_executed) {
    run_results out;
    out.parameters = p;
    out.stored_max_attempt = s.max_attempt;
    out.diagnostics = s.log.messages;
    out.stopped_early = s.log.stopped;
    out.events_executed = events_executed;
    if (out.stopped_early) return out;
    fill_block_a(out, s, p);
    fill_uncollided_distribution(out, s);
    fill_reattempt_groups(out, s);
    fill_attempt_shares(out, s);
    return out;
}

}  // namespace resmac
