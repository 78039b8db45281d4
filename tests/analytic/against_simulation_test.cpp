// The model held against the simulator itself: a few rows of the table of
// measured errors in docs/model.md, each with the tolerance the table
// claims, and the birthday case, where the model is exact and the simulator
// must agree within its interval.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analytic/model_prediction.hpp"
#include "model/run/simulation.hpp"
#include "toolkit/student_t.hpp"

namespace resmac {
namespace {

run_parameters run_of(int W_0, int r, int R, int N, int m, int k, int seed, double simulation_time) {
    run_parameters p;
    p.initial_window = W_0;
    p.truncation_number = r;
    p.max_attempt = R;
    p.num_users = N;
    p.num_request_slots = m;
    p.num_data_slots = k;
    p.buffer_size = 50;
    p.arrival_rate = 1e5;
    p.seed = seed;
    p.transient_time = 1;
    p.simulation_time = simulation_time;
    return p;
}

struct replications {
    std::vector<run_results> runs;
    double mean(double (*value)(const run_results&)) const {
        double sum = 0;
        for (const run_results& r : runs) sum += value(r);
        return sum / static_cast<double>(runs.size());
    }
    double half_width(double (*value)(const run_results&), double level) const {
        const double m = mean(value);
        double squares = 0;
        for (const run_results& r : runs) squares += (value(r) - m) * (value(r) - m);
        const double n = static_cast<double>(runs.size());
        return student_t_half_width(std::sqrt(squares / (n - 1)), n, level);
    }
};

replications simulate_seeds(run_parameters p, int count) {
    replications r;
    for (int i = 0; i < count; ++i) {
        p.seed = -1 - i;
        r.runs.push_back(simulate(p));
    }
    return r;
}

double relative(double model, double simulated) { return (model - simulated) / simulated; }

struct table_row {
    std::string what;
    int W_0, r, R, N, m, k;
    double figure_tolerance;   // contention, blocking, failure, service time, throughput, total delay
    double attempt_tolerance;  // success at attempt 1 and the drop probability
};

class MeasuredRow : public ::testing::TestWithParam<table_row> {};

// Three seeds of 20 s each, as the table measured them.
TEST_P(MeasuredRow, StaysWithinTheTablesTolerance) {
    const table_row& row = GetParam();
    const run_parameters p = run_of(row.W_0, row.r, row.R, row.N, row.m, row.k, -1, 20);
    const model_prediction m = predict(p);
    const replications sim = simulate_seeds(p, 3);
    for (figure f : {figure::contention_prob, figure::blocking_prob, figure::failure_prob, figure::service_time,
                     figure::user_throughput, figure::total_delay}) {
        double simulated = 0;
        for (const run_results& r : sim.runs) simulated += r.value(f) / 3;
        if (simulated == 0) {
            EXPECT_EQ(*m.value(f), 0) << figure_row(f).name;
            continue;
        }
        EXPECT_LE(std::abs(relative(*m.value(f), simulated)), row.figure_tolerance) << figure_row(f).name;
    }
    const double first = sim.mean([](const run_results& r) { return r.success_by_attempt[0]; });
    EXPECT_LE(std::abs(relative(m.success_by_attempt[0], first)), row.attempt_tolerance) << "success at attempt 1";
    const double drop = sim.mean([](const run_results& r) { return r.max_attempt_loss_prob; });
    if (drop > 0) {
        EXPECT_LE(std::abs(relative(m.max_attempt_loss_prob, drop)), row.attempt_tolerance) << "drop";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Saturated, MeasuredRow,
    ::testing::Values(table_row{"W16_r3_R5_N20_m8_k3", 16, 3, 5, 20, 8, 3, 0.02, 0.05},
                      table_row{"W32_r1_unlimited_N40_m16_k5", 32, 1, 150, 40, 16, 5, 0.02, 0.05},
                      table_row{"W8_r2_R5_N50_m4_k4", 8, 2, 5, 50, 4, 4, 0.02, 0.05},
                      // One data slot: the decoupling misses how blocked users retry together.
                      table_row{"HeavyBlocking_W8_r5_unlimited_N30_m4_k1", 8, 5, 150, 30, 4, 1, 0.04, 0.12}),
    [](const ::testing::TestParamInfo<table_row>& info) { return info.param.what; });

// W_0 = m = 365, r = 0: the birthday problem, exactly in the model, within
// the 99% interval of five replications in the simulator.
TEST(Birthday, TheSimulatorAgreesWithTheExactModel) {
    for (int people : {10, 23, 30, 50}) {
        const run_parameters p = run_of(365, 0, 5, people, 365, 3, -1, 6);
        const model_prediction m = predict(p);
        const replications sim = simulate_seeds(p, 5);
        static int n;
        n = people;
        const auto some_shared = [](const run_results& r) { return 1.0 - r.uncollided_distribution.at(n); };
        const auto contention = [](const run_results& r) { return r.value(figure::contention_prob); };
        const double exact_shared = 1.0 - m.uncollided_distribution.at(people);
        EXPECT_NEAR(sim.mean(some_shared), exact_shared, sim.half_width(some_shared, 0.99)) << people;
        EXPECT_NEAR(sim.mean(contention), *m.value(figure::contention_prob), sim.half_width(contention, 0.99))
            << people;
    }
}

}  // namespace
}  // namespace resmac
