/*
 * Checks the table that maps run parameters to and from an ordered list of values, and the rules
 * that refuse a run. The refusal tests start from a run that passes, change the members that break
 * a rule, and ask first_refusal for the reason, the parameter to change and the value found.
 * Limits set by the resolution of double times are tested from both sides, with runs that are
 * refused and runs that pass. check_whole_run is called directly where the bytes needed are the
 * value of interest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "model/tables/parameter_table.hpp"
#include "model/tables/validation.hpp"

namespace resmac {
namespace {

// W_0 r R N m k buffer rate seed transient simulation
run_parameters accepted_run() { return {8, 3, 5, 20, 4, 6, 10, 200, -1, 1, 10}; }

// Each member gets a value of its own, so a row that fills the wrong member shows.
TEST(ParameterTable, EveryRowReadsAndFillsItsOwnMember) {
    const run_parameters p{.initial_window = 1,
                           .truncation_number = 2,
                           .max_attempt = 3,
                           .num_users = 4,
                           .num_request_slots = 5,
                           .num_data_slots = 6,
                           .buffer_size = 7,
                           .arrival_rate = 8.5,
                           .seed = -9,
                           .transient_time = 10.5,
                           .simulation_time = 11.5,
                           .series_frames = 12,
                           .backoff = 1,
                           .scheduler = 2,
                           .traffic = 3,
                           .request_error = 0.25,
                           .backoff_base = 1.5,
                           .on_time = 0.5,
                           .off_time = 0.75,
                           .batch_mean = 3};
    const parameter_values values = values_of(p);
    EXPECT_EQ(values, (parameter_values{1, 2, 3, 4, 5, 6, 7, 8.5, -9, 10.5, 11.5, 12, 1, 2, 3, 0.25, 1.5, 0.5, 0.75, 3}));
    // The round trip covers the opposite direction: a value written to the wrong member would come
    // back in the wrong place.
    EXPECT_EQ(values_of(parameters_from(values)), values);
    EXPECT_EQ(find_parameter("N-user"), index_of(parameter_id::num_users));
    EXPECT_EQ(find_parameter("simulation-time"), index_of(parameter_id::simulation_time));
    // Rows are found by the name the table gives them, not by the member's name.
    EXPECT_EQ(find_parameter("num_users"), std::nullopt);
}

struct refusal_case {
    const char* name;
    std::function<void(run_parameters&)> change;
    refusal_reason reason;
    // Empty when no single argument is to blame, as for tables that are too large.
    std::optional<parameter_id> parameter;
    friend std::ostream& operator<<(std::ostream& o, const refusal_case& c) { return o << c.name; }
};

class Refusals : public ::testing::TestWithParam<refusal_case> {};

TEST_P(Refusals, NameTheirReasonAndTheArgumentToChange) {
    const refusal_case& c = GetParam();
    run_parameters p = accepted_run();
    c.change(p);
    const auto found = first_refusal(p);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->reason, c.reason);
    EXPECT_EQ(found->parameter, c.parameter);
    // A refusal that names a parameter carries that parameter's value; a footprint refusal names
    // none and carries the bytes needed.
    if (c.parameter) {
        const double expected = value_of(p, parameter_row(*c.parameter));
        // NaN is unequal to itself, so the case with a NaN rate needs the second test.
        EXPECT_TRUE(found->value == expected || (std::isnan(found->value) && std::isnan(expected)));
    }
}

using r = refusal_reason;
using id = parameter_id;

// The largest window is initial_window * 2^truncation_number: 8 * 2^29 = 2^32 no longer fits 32
// bits, and 65 request slots are one more than the accepted run's 8 * 2^3 = 64.
INSTANTIATE_TEST_SUITE_P(
    Rules, Refusals,
    ::testing::Values(
        refusal_case{"window_zero", [](run_parameters& p) { p.initial_window = 0; }, r::outside_range,
                     id::initial_window},
        refusal_case{"seed_zero", [](run_parameters& p) { p.seed = 0; }, r::outside_range, id::seed},
        refusal_case{"rate_nan", [](run_parameters& p) { p.arrival_rate = std::nan(""); }, r::outside_range,
                     id::arrival_rate},
        refusal_case{"window_past_32_bits", [](run_parameters& p) { p.truncation_number = 29; },
                     r::max_window_too_large, id::truncation_number},
        refusal_case{"window_below_slots", [](run_parameters& p) { p.num_request_slots = 65; },
                     r::frame_window_empty, id::num_request_slots},
        refusal_case{"subframes_overflow", [](run_parameters& p) { p.num_data_slots = 27; },
                     r::subframes_do_not_fit, id::num_data_slots},
        refusal_case{"ends_at_warm_up", [](run_parameters& p) { p.simulation_time = 1; }, r::ends_before_warm_up,
                     id::simulation_time},
        refusal_case{"tables_too_large",
                     [](run_parameters& p) {
                         // The largest window becomes 1024 * 2^20 = 2^30, and with a single
                         // request slot it spans about 2^30 frames, so the histogram rows kept per
                         // attempt become huge.
                         p.initial_window = 1024;
                         p.truncation_number = 20;
                         p.max_attempt = 100;
                         p.num_request_slots = 1;
                         p.num_data_slots = 1;
                     },
                     r::footprint_too_large, std::nullopt},
        refusal_case{"arrival_gap_vanishes", [](run_parameters& p) { p.arrival_rate = 1e300; },
                     r::arrival_gap_unresolved, id::arrival_rate},
        refusal_case{"frame_step_vanishes", [](run_parameters& p) { p.simulation_time = 1.2e9; },
                     r::frame_step_unresolved, id::simulation_time},
        // An absurd simulation time makes every step vanish; it is the one to change.
        refusal_case{"both_steps_vanish",
                     [](run_parameters& p) {
                         p.arrival_rate = 1e300;
                         p.simulation_time = 1e300;
                     },
                     r::frame_step_unresolved, id::simulation_time}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Refusals, LongRunsWhoseStepsTheClockCarriesPass) {
    run_parameters p = accepted_run();
    // Arrivals 1e-9 s apart are still far wider than the spacing of doubles near 2, about 4.4e-16.
    p.arrival_rate = 1e9;
    p.simulation_time = 2;
    EXPECT_FALSE(first_refusal(p).has_value());
    p = accepted_run();
    // Doubles near 1e9 lie 2^-23, about 1.2e-7, apart. Past 2^30, about 1.07e9, the spacing
    // doubles, and the refused 1.2e9 lies there.
    p.simulation_time = 1e9;
    EXPECT_FALSE(first_refusal(p).has_value());
}

TEST(Refusals, AFootprintRefusalCarriesTheBytesNeeded) {
    run_parameters p = accepted_run();
    p.initial_window = 1024;
    p.truncation_number = 20;
    p.num_request_slots = 1;
    p.num_data_slots = 1;
    p.max_attempt = 100;
    const auto found = check_whole_run(p);
    ASSERT_TRUE(found.has_value());
    // The leading 8.0 keeps the product in double; 2^33 would overflow a 32-bit int.
    EXPECT_GT(found->value, 8.0 * 1024 * 1024 * 1024);
}

}  // namespace
}  // namespace resmac
