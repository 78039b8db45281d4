#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/run/simulation.hpp"

namespace resmac {
namespace {

run_parameters run_of(int W0, int r, int R, int N, int m, int k, int buffer, double rate, int seed, double transient,
                      double end) {
    run_parameters p;
    p.initial_window = W0;
    p.truncation_number = r;
    p.max_attempt = R;
    p.num_users = N;
    p.num_request_slots = m;
    p.num_data_slots = k;
    p.buffer_size = buffer;
    p.arrival_rate = rate;
    p.seed = seed;
    p.transient_time = transient;
    p.simulation_time = end;
    return p;
}

std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    for (double v : values) bits.push_back(std::bit_cast<std::uint64_t>(v));
    return bits;
}

// Everything a report or a store is made of, bit for bit (nan included).
void expect_same_run(const run_results& a, const run_results& b) {
    EXPECT_EQ(bits_of({a.figures.begin(), a.figures.end()}), bits_of({b.figures.begin(), b.figures.end()}));
    EXPECT_EQ(bits_of(a.uncollided_distribution), bits_of(b.uncollided_distribution));
    EXPECT_EQ(bits_of(a.success_by_attempt), bits_of(b.success_by_attempt));
    EXPECT_EQ(bits_of(a.attempt_share), bits_of(b.attempt_share));
    ASSERT_EQ(a.reattempts.size(), b.reattempts.size());
    for (std::size_t j = 0; j < a.reattempts.size(); ++j) {
        EXPECT_EQ(bits_of(a.reattempts[j].offset_share), bits_of(b.reattempts[j].offset_share));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.reattempts[j].mean_offset),
                  std::bit_cast<std::uint64_t>(b.reattempts[j].mean_offset));
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.max_attempt_loss_prob), std::bit_cast<std::uint64_t>(b.max_attempt_loss_prob));
    EXPECT_EQ(a.diagnostics, b.diagnostics);
    EXPECT_EQ(a.events_executed, b.events_executed);
}

struct series_case {
    const char* name;
    run_parameters parameters;
};

// Light and saturated load, a single attempt, an unlimited one, and enough
// users for the arrival tournament and the calendar both.
const series_case cases[] = {
    {"moderate", run_of(8, 3, 5, 20, 4, 6, 10, 200, -101, 1, 4)},
    {"saturated", run_of(4, 3, 6, 60, 10, 8, 3, 2000, -106, 0.5, 1.5)},
    {"single_attempt", run_of(8, 3, 1, 10, 4, 6, 5, 300, -3, 0.2, 1)},
    {"unlimited", run_of(2, 4, 150, 30, 3, 2, 4, 400, -7, 0.2, 1)},
    {"many_users", run_of(16, 3, 5, 3000, 8, 6, 2, 0.5, -11, 0.1, 0.6)},
};

TEST(series, recording_leaves_every_figure_and_the_event_count_as_they_are) {
    for (const series_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_results off = simulate(c.parameters);
        const run_results on = simulate(c.parameters, nullptr, series_recording::on);
        expect_same_run(off, on);
        EXPECT_TRUE(off.series.intervals.empty());
        EXPECT_EQ(off.series.frames_per_interval, 0);
        // One interval per whole 100 frames; the frame ends run up to the simulation time.
        const double whole = std::floor(c.parameters.simulation_time / 0.1 + 1e-9);
        EXPECT_NEAR(static_cast<double>(on.series.intervals.size()), whole, 1.0);
        EXPECT_EQ(on.series.frames_per_interval, 100);
        EXPECT_DOUBLE_EQ(on.series.interval_duration, 0.1);
    }
}

TEST(series, each_interval_counts_what_its_frames_saw) {
    // One user: the report's per-user ratios are ratios of the system's
    // counts, which the intervals after the transient add up to (the few
    // events past the last whole interval aside).
    run_parameters p = run_of(4, 3, 6, 1, 2, 1, 10, 600, -5, 0.5, 20.0005);
    p.series_frames = 50;
    const run_results r = simulate(p, nullptr, series_recording::on);
    ASSERT_EQ(r.series.intervals.size(), 400u);
    series_interval after{};
    double queued_mean = 0;
    for (std::size_t i = 10; i < r.series.intervals.size(); ++i) {
        const series_interval& s = r.series.intervals[i];
        EXPECT_LE(s.collided, s.requests);
        EXPECT_LE(s.departed, s.requests - s.collided + 1) << "a delivery needs an uncollided request";
        EXPECT_GE(s.queued, 0);
        EXPECT_LE(s.queued, p.buffer_size);
        after.departed += s.departed;
        after.total_delay_sum += s.total_delay_sum;
        after.requests += s.requests;
        after.collided += s.collided;
        queued_mean += s.queued / 390;
    }
    EXPECT_NEAR(after.collided / after.requests, r.value(figure::contention_prob), 1e-3);
    const double delay_ms = 1000 * after.total_delay_sum / after.departed;  // the report's unit
    EXPECT_NEAR(delay_ms, r.value(figure::total_delay), 1e-3 * r.value(figure::total_delay));
    EXPECT_GT(queued_mean, 0.5) << "a loaded user's buffer is rarely empty";
}

TEST(series, a_queue_that_starts_empty_fills_over_the_first_intervals) {
    // Offered more than the data slots carry, the buffers fill from empty:
    // the first interval holds fewer packets than the last.
    run_parameters p = run_of(4, 3, 6, 60, 10, 8, 20, 2000, -106, 0.5, 3);
    p.series_frames = 1;
    const run_results r = simulate(p, nullptr, series_recording::on);
    ASSERT_EQ(r.series.intervals.size(), 3000u);
    EXPECT_LT(r.series.intervals.front().queued, 0.5 * r.series.intervals.back().queued);
    EXPECT_NEAR(r.series.intervals.back().queued, 60.0 * 20, 60.0 * 2);
}

}  // namespace
}  // namespace resmac
