// Each traffic rule delivers arrival_rate packets per second per user on
// average, with the spread its definition implies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/events/sorted_event_list.hpp"
#include "model/policies/rule_lists.hpp"
#include "model/run/driver.hpp"

namespace resmac {
namespace {

// Periodic arrivals: user u's first arrival is x_u / rate for the u-th draw
// of the run's stream, then one every 1/rate. The run counts arrivals from
// the transient time T_0 to the end T, so user u counts exactly the n >= 0
// with T_0 <= x_u / rate + n / rate <= T. Driven event by event to read the
// users' own counters.
TEST(Traffic, PeriodicArrivalsAreCountedExactly) {
    const run_parameters p{.initial_window = 8, .truncation_number = 3, .max_attempt = 5, .num_users = 7,
                           .num_request_slots = 4, .num_data_slots = 6, .buffer_size = 10, .arrival_rate = 137,
                           .seed = -5, .transient_time = 0.25, .simulation_time = 2.5,
                           .traffic = traffic_index<periodic_traffic>()};
    using policies_type = model_policies<backoff_rule, data_slot_scheduler, periodic_traffic>;
    policies_type policies(p);
    mac_system system(p, policies.backoff);
    sorted_event_list events;
    random_stream random(p.seed);
    schedule_initial_events(system, events, random, policies.traffic);
    while (!events.empty() && events.head().time <= p.simulation_time) {
        const event e = events.take_head();
        execute_event(e, system, events, random, policies);
        ASSERT_FALSE(system.log.stopped);
        update_event_list(e, events, random, policies.traffic);
    }

    random_stream phases(p.seed);
    for (int u = 1; u <= p.num_users; ++u) {
        const double first = static_cast<double>(phases.uniform()) / p.arrival_rate;
        double expected = 0;
        for (double t = first; t <= p.simulation_time; t += 1.0 / p.arrival_rate) expected += t >= p.transient_time;
        // About 2.25 * 137 = 308 each, and no closed form disagrees by more than the boundaries.
        EXPECT_EQ(system.queues.users[u].arrival_count, expected) << "user " << u;
        EXPECT_NEAR(expected, (p.simulation_time - p.transient_time) * p.arrival_rate, 1.0) << "user " << u;
    }
}

// Counts of one user's packets in windows of one second, over many windows.
struct window_counts {
    double mean = 0;
    double variance = 0;
    int windows = 0;
};

template <typename Traffic>
window_counts count_windows(const run_parameters& p, int windows) {
    Traffic traffic(p);
    random_stream random(p.seed);
    std::vector<double> counts(static_cast<std::size_t>(windows), 0.0);
    for (double t = traffic.first_arrival(1, random); t < windows; t = traffic.next_arrival(1, t, random))
        counts[static_cast<std::size_t>(t)] += traffic.packets_at(1, random);
    window_counts w;
    w.windows = windows;
    for (double c : counts) w.mean += c / windows;
    for (double c : counts) w.variance += (c - w.mean) * (c - w.mean) / (windows - 1);
    return w;
}

// Bursty traffic keeps the mean rate and spreads the counts wider than
// Poisson's, whose dispersion index var / mean is 1. The mean's interval
// takes the counts' own variance (windows of 1 s are far longer than a burst,
// so neighbouring windows are nearly independent).
TEST(Traffic, BurstyRulesKeepTheMeanRateAndSpreadWider) {
    run_parameters p{.num_users = 1, .arrival_rate = 20, .seed = -11, .on_time = 0.05, .off_time = 0.2,
                     .batch_mean = 4};
    struct rule_case {
        const char* name;
        window_counts counts;
        double dispersion_above;
    };
    const int windows = 20000;
    const rule_case cases[] = {
        {"poisson", count_windows<poisson_traffic>(p, windows), 0.9},
        {"on-off", count_windows<on_off_traffic>(p, windows), 1.5},
        {"batch", count_windows<batch_traffic>(p, windows), 1.5},
    };
    for (const rule_case& c : cases) {
        const double half_width = 4 * std::sqrt(c.counts.variance / windows);
        EXPECT_NEAR(c.counts.mean, p.arrival_rate, half_width) << c.name;
        EXPECT_GT(c.counts.variance / c.counts.mean, c.dispersion_above) << c.name;
    }
    // Poisson's index is 1 itself.
    EXPECT_LT(cases[0].counts.variance / cases[0].counts.mean, 1.1);
    // Batches of geometric size with mean b: index (2b - 1) = 7.
    EXPECT_NEAR(cases[2].counts.variance / cases[2].counts.mean, 7, 0.5);
}

// Each user starts in its stationary state, so the rate is arrival_rate from
// the first instant: users all starting on would bring five times as many
// packets in the first 20 ms (100 per second while on), all starting off
// far fewer.
TEST(Traffic, OnOffStartsInTheStationaryState) {
    const run_parameters p{.num_users = 20000, .arrival_rate = 20, .seed = -3, .on_time = 0.05, .off_time = 0.2};
    on_off_traffic traffic(p);
    random_stream random(p.seed);
    double early = 0;
    for (int u = 1; u <= p.num_users; ++u)
        for (double t = traffic.first_arrival(u, random); t < 0.02; t = traffic.next_arrival(u, t, random)) early += 1;
    const double expected = p.num_users * p.arrival_rate * 0.02;  // 8000
    EXPECT_NEAR(early, expected, 0.05 * expected);
}

}  // namespace
}  // namespace resmac
