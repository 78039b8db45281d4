#include "analytic/model_prediction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "analytic/contention_fixed_point.hpp"

namespace resmac {
namespace {

run_parameters saturated(int W_0, int r, int R, int N, int m, int k) {
    return {.initial_window = W_0, .truncation_number = r, .max_attempt = R, .num_users = N,
            .num_request_slots = m, .num_data_slots = k};
}

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// W_0 = m with r = 0: every request falls in the current frame (first
// attempts) or the next one (re-attempts), so every user sends one request
// a frame, uniform over its m slots, and nothing in the model is
// approximate. With m = 365 the chance that some slot holds two requests is
// the birthday problem.
TEST(Model, ExactInTheBirthdayCase) {
    struct birthday {
        int people;
        double rounded_share;  // Feller's table
    };
    for (const birthday b : {birthday{10, 0.117}, {23, 0.507}, {30, 0.706}, {50, 0.970}}) {
        const model_prediction m = predict(saturated(365, 0, 5, b.people, 365, 3));
        double all_apart = 1;
        for (int i = 1; i < b.people; ++i) all_apart *= 1.0 - i / 365.0;
        const double some_shared = 1.0 - m.uncollided_distribution.at(b.people);
        EXPECT_NEAR(some_shared, 1.0 - all_apart, 1e-12) << b.people;
        EXPECT_NEAR(some_shared, b.rounded_share, 0.0005) << b.people;
        EXPECT_NEAR(*m.value(figure::contention_prob), 1.0 - std::pow(364.0 / 365, b.people - 1), 1e-12);
        EXPECT_TRUE(m.converged);
    }
}

// W_0 = 3, r = 1, R = 3, N = 3, m = 2, k = 1: windows 3, 6, 6, so slot 1
// carries more than slot 2 on a first attempt. The figures below come from a
// separate statement of the same equations that enumerates every placement
// of the other users instead of the dynamic programme, iterated by hand to
// a change below 1e-14.
TEST(Model, MatchesTheEnumeratedSmallCase) {
    const run_parameters p = saturated(3, 1, 3, 3, 2, 1);
    const contention_solution s = solve_contention(p, std::nullopt);
    ASSERT_EQ(s.failure.size(), 3u);
    EXPECT_NEAR(s.failure[0], 0.6422994167912003, 1e-11);
    EXPECT_NEAR(s.failure[1], 0.6260654269484891, 1e-11);
    EXPECT_NEAR(s.failure[2], 0.6260654269484891, 1e-11);
    EXPECT_NEAR(s.mean_cycle, 3.4221750841200307, 1e-10);
    EXPECT_NEAR(s.sending[0], 0.3474039390562175, 1e-11);  // slot 1
    EXPECT_NEAR(s.sending[1], 0.25, 1e-11);                // slot 2

    const model_prediction m = predict(p);
    EXPECT_NEAR(*m.value(figure::contention_prob), 0.5169466870531007, 1e-11);
    EXPECT_NEAR(*m.value(figure::blocking_prob), 0.2423321956609074, 1e-11);
    EXPECT_NEAR(*m.value(figure::service_time), 3.4221750841200307, 1e-9);  // ms: one frame is 1 ms
    EXPECT_NEAR(*m.value(figure::service_time_sd), 2.005066464911116, 1e-9);
    EXPECT_NEAR(m.max_attempt_loss_prob, 0.2517543426649032, 1e-11);
    const std::vector<double> Q{0.3440613303446805, 0.44614348352473904, 0.20979518613058057};
    ASSERT_EQ(m.uncollided_distribution.size(), Q.size());
    for (std::size_t u = 0; u < Q.size(); ++u) EXPECT_NEAR(m.uncollided_distribution[u], Q[u], 1e-11) << u;
}

// The report's per-attempt rows are shares: of the delivered packets and of
// the requests sent. Without a limit the 100th row gathers every later
// attempt, and a limit of 99 then differs only by what attempts past it carry.
TEST(Model, PerAttemptRowsAreSharesWithAndWithoutALimit) {
    const model_prediction unlimited = predict(saturated(8, 2, 150, 30, 4, 2));
    ASSERT_EQ(unlimited.success_by_attempt.size(), 100u);
    EXPECT_NEAR(sum(unlimited.success_by_attempt), 1.0, 1e-12);
    EXPECT_NEAR(sum(unlimited.attempt_share), 1.0, 1e-12);
    EXPECT_EQ(unlimited.max_attempt_loss_prob, 0.0);
    EXPECT_NEAR(*unlimited.value(figure::max_attempt_failure_prob), 0.0, 1e-15);

    const model_prediction limited = predict(saturated(8, 2, 99, 30, 4, 2));
    ASSERT_EQ(limited.success_by_attempt.size(), 99u);
    EXPECT_NEAR(sum(limited.success_by_attempt), 1.0, 1e-12);
    EXPECT_LT(limited.max_attempt_loss_prob, 1e-6);
    for (figure f : {figure::contention_prob, figure::blocking_prob, figure::service_time, figure::service_time_sd})
        EXPECT_NEAR(*limited.value(f), *unlimited.value(f), 1e-5 * *unlimited.value(f)) << figure_row(f).name;
}

// In saturation the buffer stays full: buffer_size - 1 services ahead of
// every packet. Below saturation every packet offered is carried, less
// the drops, and the waiting time is left out.
TEST(Model, TellsTheRegimeFromTheOfferedLoad) {
    run_parameters p = saturated(16, 3, 5, 20, 8, 3);
    p.buffer_size = 50;
    p.arrival_rate = 1e5;
    const model_prediction full = predict(p);
    EXPECT_EQ(full.regime, load_regime::saturated);
    EXPECT_GT(*full.offered_load, 1.0);
    EXPECT_NEAR(*full.value(figure::waiting_time), 49 * *full.value(figure::service_time), 1e-9);

    p.arrival_rate = 20;  // 0.02 packets a frame
    const model_prediction light = predict(p);
    EXPECT_EQ(light.regime, load_regime::below_saturation);
    EXPECT_LT(*light.offered_load, 1.0);
    EXPECT_NEAR(*light.value(figure::user_throughput), 0.02 * (1 - light.max_attempt_loss_prob), 1e-12);
    EXPECT_FALSE(light.value(figure::waiting_time).has_value());
    EXPECT_LT(*light.value(figure::contention_prob), *full.value(figure::contention_prob));
}

}  // namespace
}  // namespace resmac
