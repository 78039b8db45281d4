// The protocol's rules are policies of the model: a run names its rules, the
// dispatch picks the compiled instantiation, and each rule implies what its
// definition says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/events/sorted_event_list.hpp"
#include "model/policies/rule_lists.hpp"
#include "model/run/driver.hpp"
#include "model/run/simulation.hpp"

namespace resmac {
namespace {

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

run_parameters with_rules(run_parameters p, int backoff, int scheduler, int traffic, double request_error = 0) {
    p.backoff = backoff;
    p.scheduler = scheduler;
    p.traffic = traffic;
    p.request_error = request_error;
    return p;
}

std::vector<std::size_t> row_lengths(const run_results& r) {
    std::vector<std::size_t> lengths;
    for (const reattempt_group& g : r.reattempts) lengths.push_back(g.offset_share.size());
    return lengths;
}

// Bit for bit, a figure that is not a number (no deliveries, say) matching one.
bool same_figures(const run_results& a, const run_results& b) {
    for (std::size_t i = 0; i < figure_count; ++i)
        if (!(a.figures[i] == b.figures[i] || (std::isnan(a.figures[i]) && std::isnan(b.figures[i])))) return false;
    return a.events_executed == b.events_executed;
}

void expect_same_figures(const run_results& a, const run_results& b, const std::string& what) {
    ASSERT_FALSE(a.stopped_early) << what;
    EXPECT_TRUE(same_figures(a, b)) << what;
}

// simulate() must run the instantiation the parameters name: a list in the
// wrong order, or a dispatch that drops a rule, runs other rules silently.
TEST(RuleDispatch, RunsTheInstantiationTheParametersName) {
    run_parameters p = busy;
    p.simulation_time = 3;
    p.backoff_base = 1.5;
    p.on_time = 0.05;
    p.off_time = 0.2;
    using P1 = model_policies<linear_backoff, slot_order_scheduler, on_off_traffic, perfect_channel>;
    using P2 = model_policies<exponential_backoff, oldest_first_scheduler, batch_traffic, lossy_channel>;
    using P3 = model_policies<constant_backoff, random_order_scheduler, periodic_traffic, lossy_channel>;
    expect_same_figures(simulate(with_rules(p, 2, 1, 2)), run_with<P1>(with_rules(p, 2, 1, 2)), "linear");
    expect_same_figures(simulate(with_rules(p, 3, 2, 3, 0.1)), run_with<P2>(with_rules(p, 3, 2, 3, 0.1)),
                        "exponential");
    expect_same_figures(simulate(with_rules(p, 1, 0, 1, 0.2)), run_with<P3>(with_rules(p, 1, 0, 1, 0.2)),
                        "constant");
    expect_same_figures(simulate(p), run_with<default_policies>(p), "default");
    EXPECT_FALSE(same_figures(simulate(with_rules(p, 2, 0, 0)), simulate(p)));
}

// With one window for every attempt, the frame offset K^j of every re-attempt
// j is drawn the same way: uniformly among 8 slots over 2 frames, so offsets 1
// and 2 each have share 1/2 and the mean is 1.5, whatever j. Today's rule
// doubles the window up to r = 3, so the rows grow and their means climb.
TEST(BackoffPolicy, ConstantWindowGivesEveryReattemptOneOffsetDistribution) {
    const run_results constant = simulate(with_rules(busy, backoff_index<constant_backoff>(), 0, 0));
    ASSERT_FALSE(constant.stopped_early);
    EXPECT_EQ(row_lengths(constant), (std::vector<std::size_t>{2, 2, 2, 2}));
    for (std::size_t j = 0; j < constant.reattempts.size(); ++j) {
        const reattempt_group& g = constant.reattempts[j];
        EXPECT_NEAR(g.offset_share[0], 0.5, 0.03) << "re-attempt " << j + 1;
        EXPECT_NEAR(g.mean_offset, 1.5, 0.03) << "re-attempt " << j + 1;
    }
    const run_results linear = simulate(with_rules(busy, backoff_index<linear_backoff>(), 0, 0));
    EXPECT_EQ(row_lengths(linear), (std::vector<std::size_t>{4, 6, 8, 8}));

    const run_results doubling = simulate(busy);
    EXPECT_EQ(row_lengths(doubling), (std::vector<std::size_t>{4, 8, 16, 16}));
    for (std::size_t j = 1; j < 3; ++j)
        EXPECT_GT(doubling.reattempts[j].mean_offset, doubling.reattempts[j - 1].mean_offset + 1) << j + 1;
}

// Every user always has a packet (a high rate into a large buffer) and one
// attempt per packet, and with W_0 = m every request goes into the current
// frame: each frame, N requests fall uniformly into m slots. A request is
// alone with probability (1 - 1/m)^(N-1), and heard alone with (1 - e) times
// that when the channel loses a share e of the uncollided requests.
TEST(BackoffPolicy, ConstantWindowOfOneFrameMatchesTheExactOccupancy) {
    const run_parameters saturated{.initial_window = 5, .truncation_number = 3, .max_attempt = 1, .num_users = 6,
                                   .num_request_slots = 5, .num_data_slots = 6, .buffer_size = 50,
                                   .arrival_rate = 5000, .seed = -7, .transient_time = 1, .simulation_time = 41,
                                   .backoff = backoff_index<constant_backoff>()};
    const double alone = std::pow(1 - 1.0 / 5, 5);
    // 40 000 frames of 6 requests; one frame's requests are dependent, so the
    // bound takes the frame as the unit: sd of a frame's share <= 1/2.
    const double tolerance = 4 * 0.5 / std::sqrt(40000.0);
    for (const double e : {0.0, 0.1, 0.4}) {
        run_parameters p = saturated;
        p.request_error = e;
        const run_results r = simulate(p);
        ASSERT_FALSE(r.stopped_early);
        EXPECT_NEAR(1 - r.value(figure::contention_prob), (1 - e) * alone, tolerance) << "e = " << e;
    }
}

// Request errors draw nothing when e = 0: the run is the model's own.
TEST(RequestChannel, NoErrorsIsTheModelsOwnRun) {
    run_parameters p = busy;
    p.simulation_time = 3;
    const run_results own = simulate(p);
    p.request_error = 1e-300;  // never below a draw, but drawn
    const run_results drawn = simulate(p);
    EXPECT_FALSE(same_figures(own, drawn));
    p.request_error = 0;
    EXPECT_TRUE(same_figures(own, simulate(p)));
}

// A frame of six request slots, worked by hand:
//   slot      1  2  3  4  5  6
//   count     1  2  1  0  1  1      slot 2 collided, slot 4 is empty
//   owner     6  5  4  -  2  1
//   arrived  .3  -  .1  - .3 .2     head packet's arrival time
// The uncollided requests sit in slots 1, 3, 5 and 6; with k = 2 data slots
// slot order grants slots 1 and 3; oldest first ranks user 4 (0.1), user 1
// (0.2), then users 2 and 6 (0.3, tie by number), so slots 3 and 6 get data
// slots 1 and 2. Neither draws.
struct scheduled_frame {
    run_parameters p{.initial_window = 6, .truncation_number = 0, .max_attempt = 3, .num_users = 6,
                     .num_request_slots = 6, .num_data_slots = 2, .buffer_size = 5, .arrival_rate = 100,
                     .seed = -1, .transient_time = 0.5, .simulation_time = 1};
    mac_system system{p};
    random_stream random{-1};

    scheduled_frame() {
        const int counts[] = {0, 1, 2, 1, 0, 1, 1};
        const int owners[] = {0, 6, 5, 4, 0, 2, 1};
        frame& f = system.frames.current();
        for (int s = 1; s <= 6; ++s) {
            f.request_slot_count[s] = counts[s];
            f.request_slot_owner[s] = owners[s];
        }
        const double arrived[] = {0, 0.2, 0.3, 0, 0.1, 0, 0.3};  // by user
        for (int u : {1, 2, 4, 6})
            handle_packet_arrival({event_type::PACKET_ARRIVAL, arrived[u], u}, system.config, system.queues,
                                  system.attempt_stats);
    }

    template <typename Scheduler>
    std::vector<int> grants() {
        Scheduler scheduler(p);
        perfect_channel channel(p);
        handle_allocate_data_slots({event_type::ALLOCATE_DATA_SLOTS, 1.0, 0}, system.config, system.frames,
                                   system.frame_stats, system.queues, scheduler, channel, random);
        std::vector<int> out;
        for (int s = 1; s <= 6; ++s) out.push_back(system.frames.current().data_slot_grant[s]);
        return out;
    }
};

TEST(SchedulerPolicy, SlotOrderGrantsInRequestSlotOrderWithoutDrawing) {
    scheduled_frame f;
    EXPECT_EQ(f.grants<slot_order_scheduler>(), (std::vector<int>{1, -1, 2, -1, -1, -1}));
    EXPECT_EQ(f.random.state(), -1);
    EXPECT_EQ(f.system.frame_stats.used_data_slots, 2);
    EXPECT_EQ(f.system.frame_stats.blocked_total, 2);
    EXPECT_EQ(f.system.frame_stats.uncollided_histogram[4], 1);
}

TEST(SchedulerPolicy, OldestFirstGrantsByHeadArrivalThenUserWithoutDrawing) {
    scheduled_frame f;
    EXPECT_EQ(f.grants<oldest_first_scheduler>(), (std::vector<int>{-1, -1, 1, -1, -1, 2}));
    EXPECT_EQ(f.random.state(), -1);
}

// Random order grants data slots 1 and 2 to two of the four and blocks the
// rest, with exactly 2q = 8 draws.
TEST(SchedulerPolicy, RandomOrderGrantsAPermutationWithTwoDrawsPerRequest) {
    scheduled_frame f;
    std::vector<int> grants = f.grants<random_order_scheduler>();
    EXPECT_EQ(grants[1], -1);
    EXPECT_EQ(grants[3], -1);
    std::sort(grants.begin(), grants.end());
    EXPECT_EQ(grants, (std::vector<int>{-1, -1, -1, -1, 1, 2}));
    random_stream eight(-1);
    for (int i = 0; i < 8; ++i) eight.uniform();
    EXPECT_EQ(f.random.state(), eight.state());
}

// A lost request is not among the uncollided ones: with every request lost
// nobody is granted, the frame counts none, and each uncollided one drew once.
TEST(RequestChannel, LostRequestsAreTreatedAsCollided) {
    scheduled_frame f;
    f.p.request_error = 0.999999;
    slot_order_scheduler scheduler(f.p);
    lossy_channel channel(f.p);
    handle_allocate_data_slots({event_type::ALLOCATE_DATA_SLOTS, 1.0, 0}, f.system.config, f.system.frames,
                               f.system.frame_stats, f.system.queues, scheduler, channel, f.random);
    const frame& g = f.system.frames.current();
    for (int s = 1; s <= 6; ++s) EXPECT_EQ(g.data_slot_grant[s], -1) << s;
    EXPECT_EQ(f.system.frame_stats.uncollided_histogram[0], 1);
    EXPECT_FALSE(channel.heard_alone(g, 1));
    EXPECT_FALSE(channel.heard_alone(g, 2));
    random_stream four(-1);
    for (int i = 0; i < 4; ++i) four.uniform();
    EXPECT_EQ(f.random.state(), four.state());
}

}  // namespace
}  // namespace resmac
