// The protocol's rules are policies of the model: plugging in other ones
// changes what the model implies, and nothing else needs to change.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/run/driver.hpp"
#include "model/events/sorted_event_list.hpp"
#include "policies/constant_window_backoff.hpp"
#include "policies/first_come_scheduler.hpp"

namespace resmac {
namespace {

using testing::constant_window_backoff;
using testing::first_come_scheduler;

// The worked example of docs/simulator.md: W_0 = 8, r = 3, m = 4, R = 5, with
// enough load that every re-attempt number is drawn thousands of times.
const run_parameters busy{.initial_window = 8, .truncation_number = 3, .max_attempt = 5, .num_users = 20,
                          .num_request_slots = 4, .num_data_slots = 6, .buffer_size = 10, .arrival_rate = 200,
                          .seed = -1, .transient_time = 1, .simulation_time = 10};

template <typename Policies>
run_results run_with(const run_parameters& p) {
    sorted_event_list events;
    return simulate_with<sorted_event_list, Policies>(p, events);
}

std::vector<std::size_t> row_lengths(const run_results& r) {
    std::vector<std::size_t> lengths;
    for (const reattempt_group& g : r.reattempts) lengths.push_back(g.offset_share.size());
    return lengths;
}

// With one window for every attempt, the frame offset K^j of every re-attempt
// j is drawn the same way: uniformly among 8 slots over 2 frames, so offsets 1
// and 2 each have share 1/2 and the mean is 1.5, whatever j. Today's rule
// doubles the window up to r = 3, so the rows grow and their means climb.
TEST(BackoffPolicy, ConstantWindowGivesEveryReattemptOneOffsetDistribution) {
    const run_results constant = run_with<model_policies<constant_window_backoff, data_slot_scheduler>>(busy);
    ASSERT_FALSE(constant.stopped_early);
    EXPECT_EQ(row_lengths(constant), (std::vector<std::size_t>{2, 2, 2, 2}));
    for (std::size_t j = 0; j < constant.reattempts.size(); ++j) {
        const reattempt_group& g = constant.reattempts[j];
        EXPECT_NEAR(g.offset_share[0], 0.5, 0.03) << "re-attempt " << j + 1;
        EXPECT_NEAR(g.mean_offset, 1.5, 0.03) << "re-attempt " << j + 1;
        EXPECT_NEAR(g.mean_offset, constant.reattempts[0].mean_offset, 0.04) << "re-attempt " << j + 1;
    }

    const run_results doubling = run_with<default_policies>(busy);
    EXPECT_EQ(row_lengths(doubling), (std::vector<std::size_t>{4, 8, 16, 16}));
    for (std::size_t j = 1; j < 3; ++j)
        EXPECT_GT(doubling.reattempts[j].mean_offset, doubling.reattempts[j - 1].mean_offset + 1) << j + 1;
}

// A frame of six request slots, worked by hand:
//   slot   1  2  3  4  5  6
//   count  1  2  1  0  1  1      slot 2 collided, slot 4 is empty
// The uncollided requests sit in slots 1, 3, 5 and 6; with k = 2 data slots
// the first two get data slots 1 and 2, the other two are blocked.
TEST(SchedulerPolicy, FirstComeGrantsInRequestSlotOrderWithoutDrawing) {
    const run_parameters p{.initial_window = 6, .truncation_number = 0, .max_attempt = 3, .num_users = 6,
                           .num_request_slots = 6, .num_data_slots = 2, .buffer_size = 5, .arrival_rate = 100,
                           .seed = -1, .transient_time = 0.5, .simulation_time = 1};
    mac_system system(p);
    first_come_scheduler scheduler(p);
    random_stream random(-1);
    frame& f = system.frames.current();
    const int counts[] = {0, 1, 2, 1, 0, 1, 1};
    for (int s = 1; s <= 6; ++s) {
        f.request_slot_count[s] = counts[s];
        f.request_slot_owner[s] = counts[s] > 0 ? 7 - s : 0;
    }
    handle_allocate_data_slots({event_type::ALLOCATE_DATA_SLOTS, 1.0, 0}, system.config, system.frames,
                               system.frame_stats, scheduler, random);
    std::vector<int> grants;
    for (int s = 1; s <= 6; ++s) grants.push_back(f.data_slot_grant[s]);
    EXPECT_EQ(grants, (std::vector<int>{1, -1, 2, -1, -1, -1}));
    EXPECT_EQ(random.state(), -1);
    EXPECT_EQ(system.frame_stats.used_data_slots, 2);
    EXPECT_EQ(system.frame_stats.blocked_total, 2);
    EXPECT_EQ(system.frame_stats.uncollided_histogram[4], 1);
}

}  // namespace
}  // namespace resmac
