/*
 * Simulates one set of parameters with and without a listener to show that listening changes none
 * of the figures, then lets a listener throw to show that the exception ends the run and reaches
 * the caller. The listener records the arguments of each call, and the tests read the call count
 * and spacing from those records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "model/core/parameters.hpp"
#include "model/run/simulation.hpp"

namespace resmac {
namespace {

run_parameters example_run() {
    return {8, 3, 5, 20, 4, 6, 10, 200, -1, 1, 10};
}

// Hears the run at the interval it asks for, and throws at a given call.
struct recording_listener final : progress_listener {
    double interval;
    std::size_t throw_at;
    std::vector<double> events;
    std::vector<double> times;
    recording_listener(double every, std::size_t stop) : interval(every), throw_at(stop) {}
    double events_between_calls() const override { return interval; }
    void progress(double simulated_time, double events_executed) override {
        times.push_back(simulated_time);
        events.push_back(events_executed);
        // The call is recorded before the throw, so throw_at = 3 leaves three entries. With 0 it
        // never throws, since the size is at least 1 here.
        if (events.size() == throw_at) throw std::runtime_error("abandoned");
    }
};

TEST(progress_listener, is_called_at_the_interval_it_asks_for_and_leaves_the_figures_as_they_are) {
    const run_results alone = simulate(example_run());
    recording_listener listener(1 << 14, 0);
    const run_results heard = simulate(example_run(), &listener);
    ASSERT_EQ(listener.events.size(), static_cast<std::size_t>(alone.events_executed / (1 << 14)));
    for (std::size_t i = 0; i < listener.events.size(); ++i) EXPECT_EQ(listener.events[i], (i + 1.0) * (1 << 14));
    EXPECT_LT(listener.times.back(), 10.0);
    EXPECT_EQ(heard.events_executed, alone.events_executed);
    // Compares bytes, so a NaN with the same bits in both runs passes, where == would fail.
    EXPECT_EQ(0, std::memcmp(heard.figures.data(), alone.figures.data(), sizeof alone.figures));
}

TEST(progress_listener, a_listener_that_throws_abandons_the_run) {
    recording_listener listener(1 << 12, 3);
    EXPECT_THROW(simulate(example_run(), &listener), std::runtime_error);
    EXPECT_EQ(listener.events.size(), 3u);
}

}  // namespace
}  // namespace resmac
