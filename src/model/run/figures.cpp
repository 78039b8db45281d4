// Most figures are per-user ratios averaged over the users: each user's
// quotient is added in user order and the sum divided by N. Nothing guards a
// division: a user without samples contributes nan or an infinity, and the
// figure shows it.
#include "model/run/figures.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "model/tables/table_order.hpp"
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

// How each figure is accumulated: for a figure averaged over users, the
// user's own term; for a system-wide one, the ratio of the system totals.
// Rows are in figure order, like figure_table().
struct figure_accumulation {
    figure id;
    double (*user_term)(const user_state& u, double counted_ms);  // counted_ms: the counted period in ms
    double (*system_ratio)(const mac_system& s);
};

constexpr figure_accumulation per_user(figure id, double (*term)(const user_state&, double)) {
    return {id, term, nullptr};
}
constexpr figure_accumulation system_wide(figure id, double (*ratio)(const mac_system&)) {
    return {id, nullptr, ratio};
}

constexpr std::array<figure_accumulation, figure_count> accumulations{{
    per_user(figure::contention_prob,
             [](const user_state& u, double) { return (u.request_count - u.uncollided_count) / u.request_count; }),
    per_user(figure::blocking_prob,
             [](const user_state& u, double) { return (u.uncollided_count - u.success_count) / u.uncollided_count; }),
    system_wide(figure::frame_blocking_prob,
                [](const mac_system& s) { return s.frame_stats.blocked_total / s.frame_stats.uncollided_total; }),
    per_user(figure::failure_prob,
             [](const user_state& u, double) { return (u.request_count - u.success_count) / u.request_count; }),
    per_user(figure::service_time, [](const user_state& u, double) { return u.service_time_sum / left_service(u); }),
    per_user(figure::service_time_sd,
             [](const user_state& u, double) {
                 const double left = left_service(u);
                 return std::sqrt(variance_term(u.service_time_sq_sum / left, u.service_time_sum / left));
             }),
    per_user(figure::waiting_time, [](const user_state& u, double) { return u.waiting_time_sum / left_service(u); }),
    per_user(figure::waiting_time_var,
             [](const user_state& u, double) {
                 const double left = left_service(u);
                 return variance_term(u.waiting_time_sq_sum / left, u.waiting_time_sum / left);
             }),
    per_user(figure::total_delay, [](const user_state& u, double) { return u.total_delay_sum / u.success_count; }),
    per_user(figure::total_delay_var,
             [](const user_state& u, double) {
                 return variance_term(u.total_delay_sq_sum / u.success_count, u.total_delay_sum / u.success_count);
             }),
    per_user(figure::queue_utilization,
             [](const user_state& u, double) { return u.busy_queue_time / (u.busy_queue_time + u.empty_queue_time); }),
    system_wide(figure::network_throughput,
                [](const mac_system& s) { return s.frame_stats.used_data_slots / s.frame_stats.offered_data_slots; }),
    per_user(figure::user_throughput, [](const user_state& u, double counted_ms) { return u.success_count / counted_ms; }),
    per_user(figure::data_slot_delay, [](const user_state& u, double) { return u.data_slot_delay_sum / u.success_count; }),
    per_user(figure::y_dash, [](const user_state& u, double) { return u.y_dash_sum / u.success_count; }),
    per_user(figure::z, [](const user_state& u, double) { return u.z_sum / u.z_count; }),
    per_user(figure::max_attempt_failure_prob,
             [](const user_state& u, double) { return u.max_attempt_drop_count / (u.arrival_count - u.overflow_count); }),
    per_user(figure::overflow_prob, [](const user_state& u, double) { return u.overflow_count / u.arrival_count; }),
}};

constexpr bool accumulations_match_figures() {
    if (!rows_in_id_order(accumulations)) return false;
    for (const figure_accumulation& a : accumulations) {
        const bool averaged = figure_row(a.id).reduction == figure_reduction::mean_over_users;
        if ((a.user_term != nullptr) != averaged || (a.system_ratio != nullptr) == averaged) return false;
    }
    return true;
}
static_assert(accumulations_match_figures(), "one accumulation per figure, of the kind its reduction names");

// One pass over the users fills every sum: with many users, a pass per figure
// would stream the whole user table again and again. The terms are expanded
// at compile time so that each is inlined; a figure of the whole system has
// no term (0).
using figure_sums = std::array<double, figure_count>;

template <std::size_t I>
double term(const user_state& u, double counted_ms) {
    if constexpr (figure_table()[I].reduction == figure_reduction::mean_over_users)
        return accumulations[I].user_term(u, counted_ms);
    else
        return 0;
}

template <std::size_t... I>
figure_sums terms(const user_state& u, double counted_ms, std::index_sequence<I...>) {
    return {term<I>(u, counted_ms)...};
}

template <std::size_t... I>
void add_terms(figure_sums& sums, const figure_sums& t, std::index_sequence<I...>) {
    ((figure_table()[I].reduction == figure_reduction::mean_over_users ? void(sums[I] += t[I]) : void()), ...);
}

template <std::size_t I>
double reduced(const std::array<double, figure_count>& sums, const mac_system& s, double N) {
    constexpr figure_info info = figure_table()[I];
    double value;
    if constexpr (info.reduction == figure_reduction::mean_over_users)
        value = sums[I] / N;
    else
        value = accumulations[I].system_ratio(s);
    if constexpr (info.scale != 1) value *= info.scale;
    return value;
}

template <std::size_t... I>
void reduce_all(run_results& out, const std::array<double, figure_count>& sums, const mac_system& s, double N,
                std::index_sequence<I...>) {
    ((out.figures[I] = reduced<I>(sums, s, N)), ...);
}

// Users' records may lie in the order they were first written, not by
// number: the passes below fetch the records this many users ahead.
constexpr int read_ahead = 64;

// A user that never acted has a record of zeros and so the same terms as
// every other such user: they are worked out once, and added in its turn.
void fill_block_a(run_results& out, const mac_system& s, const run_parameters& p) {
    constexpr auto every_figure = std::make_index_sequence<figure_count>{};
    figure_sums sums{};
    double max_attempt_loss = 0;
    const double counted_ms = (p.simulation_time - p.transient_time) * 1000;
    const user_state never_acted{};
    const figure_sums never_acted_terms = terms(never_acted, counted_ms, every_figure);
    const double never_acted_loss = never_acted.max_attempt_drop_count / left_service(never_acted);
    const user_table& users = s.queues.users;
    for (int i = 1; i <= s.config.num_users; ++i) {
        if (i + read_ahead <= s.config.num_users) users.prefetch(i + read_ahead);
        if (!users.has_record(i)) {
            add_terms(sums, never_acted_terms, every_figure);
            max_attempt_loss += never_acted_loss;
            continue;
        }
        const user_state& u = users[i];
        add_terms(sums, terms(u, counted_ms, every_figure), every_figure);
        max_attempt_loss += u.max_attempt_drop_count / left_service(u);
    }
    const double N = static_cast<double>(s.config.num_users);
    reduce_all(out, sums, s, N, every_figure);
    out.max_attempt_loss_prob = max_attempt_loss / N;
}

void fill_uncollided_distribution(run_results& out, const mac_system& s) {
    for (int i = 0; i <= mini(s.config.num_users, s.config.num_request_slots); ++i)
        out.uncollided_distribution.push_back(s.frame_stats.uncollided_histogram[i] / s.frame_stats.frame_count);
}

void fill_reattempt_groups(run_results& out, const mac_system& s) {
    for (int j = 1; j < s.config.max_attempt; ++j) {
        // Row j holds the offsets 1..span that the backoff rule lets re-attempt j reach.
        const std::vector<double>& row = s.attempt_stats.reattempt_frame_histogram[j];
        const double count = s.attempt_stats.reattempt_count[j];
        const int span = static_cast<int>(row.size()) - 1;
        reattempt_group group;
        double mean = 0.0;
        for (int f = 1; f <= span; ++f) {
            group.offset_share.push_back(row[f] / count);
            mean += (f * row[f]) / count;
        }
        group.mean_offset = mean;
        out.reattempts.push_back(std::move(group));
    }
}

// Per-attempt shares: for each attempt, each user's quotient summed in user
// order, for deliveries and for requests. Users are the outer loop so the
// tables are read once, front to back. Every cell above the highest attempt
// ever written is zero, so from the first such attempt on each user adds the
// same quotient to every attempt's sum: that sum is formed once and copied.
// A user without a row of cells likewise adds one quotient to every attempt;
// one with a row it never wrote (its record's place) reads zeros and adds the
// same quotients cell by cell.
void fill_attempt_shares(run_results& out, const mac_system& s) {
    const int R = s.config.max_attempt;
    const attempt_table& attempts = s.attempt_stats.attempts;
    const int formed = mini(R, attempts.highest_written() + 1);
    const auto cells = static_cast<std::size_t>(R) + 1;
    std::vector<double> delivered(cells, 0.0), sent(cells, 0.0);
    for (int i = 1; i <= s.config.num_users; ++i) {
        if (i + read_ahead <= s.config.num_users) {
            s.queues.users.prefetch(i + read_ahead);
            attempts.prefetch(i + read_ahead);
        }
        const user_state& user = s.queues.users[i];
        if (!attempts.has_row(i)) {
            const double no_delivery = 0.0 / user.success_count, no_request = 0.0 / user.request_count;
            for (int j = 1; j <= formed; ++j) {
                delivered[j] += no_delivery;
                sent[j] += no_request;
            }
            // A user that never delivered nor requested adds 0/0 to every
            // sum, and a sum that is not a number stays the same not-a-number
            // whatever is added to it (every one here is the processor's
            // default, from 0/0): the users after it change nothing.
            if (std::isnan(no_delivery) && std::isnan(no_request)) break;
            continue;
        }
        for (int j = 1; j <= formed; ++j) {
            delivered[j] += attempts(i, j).delivered / user.success_count;
            sent[j] += attempts(i, j).sent / user.request_count;
        }
    }
    for (int j = formed + 1; j <= R; ++j) {
        delivered[j] = delivered[formed];
        sent[j] = sent[formed];
    }
    const double N = static_cast<double>(s.config.num_users);
    for (int j = 1; j <= R; ++j) {
        out.success_by_attempt.push_back(delivered[j] / N);
        out.attempt_share.push_back(sent[j] / N);
    }
}

}  // namespace

run_results collect_results(const mac_system& s, const run_parameters& p, double events_executed) {
    run_results out;
    out.parameters = p;
    out.stored_max_attempt = s.config.max_attempt;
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
