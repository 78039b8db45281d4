/*
 * Drives the model's event handlers one at a time and checks the queues, frame slots, counters,
 * pending events and random draws they leave behind. An arrival makes a user ready, sending books
 * a request slot in the current frame and schedules a CHECK_RESULT, allocation writes grants into
 * that frame, and the check turns the outcome into a departure or a reattempt. Tests enter this
 * chain at any step by writing the frame or packet fields themselves. Events a handler schedules
 * are drained and inspected, not dispatched. Times are compared exactly, so expected values repeat
 * the handlers' arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "model/run/driver.hpp"
#include "model/handlers/handlers.hpp"
#include "model/events/sorted_event_list.hpp"
#include "model/core/timeline.hpp"

namespace resmac {
namespace {

using enum event_type;

// A system with its frame window laid out, an event list and a generator:
// enough to drive single handlers by hand.
struct bench_system {
    bench_system(int N, int m, int k, int W_0, int r, int R, int buffer, double T = 1e-4)
        : parameters{.initial_window = W_0, .truncation_number = r, .max_attempt = R, .num_users = N,
                     .num_request_slots = m, .num_data_slots = k, .buffer_size = buffer, .arrival_rate = 100.0,
                     .transient_time = T},
          policies(parameters),
          system(parameters, policies.backoff),
          random(-1) {}
    void arrive(int u, double t) {
        handle_packet_arrival({PACKET_ARRIVAL, t, u}, system.config, system.queues, system.attempt_stats);
    }
    void depart(int u, double t) {
        handle_packet_departure({PACKET_DEPARTURE, t, u}, system.config, system.queues, system.attempt_stats);
    }
    void send_requests(double t) { handle_send_request({SEND_REQUEST, t, 0}, system, events, random, policies.backoff); }
    void allocate(double t) {
        handle_allocate_data_slots({ALLOCATE_DATA_SLOTS, t, 0}, system.config, system.frames, system.frame_stats,
                                   system.queues, policies.scheduler, policies.channel, random);
    }
    // SEND_REQUEST must fall inside the current frame or the handler stops the run, so tests take
    // the time from here.
    double send_time() const { return system.frames.current().start_time + system.config.request_subframe_offset; }
    // Empties the list, so a later call returns just what was scheduled in between.
    std::vector<event> drain() {
        std::vector<event> all;
        while (!events.empty()) all.push_back(events.take_head());
        return all;
    }
    // Declaration order matters: policies is built from parameters, and system from both.
    run_parameters parameters;
    default_policies policies;
    mac_system system;
    sorted_event_list events;
    // Seeded with -1, and state() still reads -1 until the first draw, which is how tests show
    // that a handler drew nothing.
    random_stream random;
};

TEST(Arrivals, FullBufferLosesTheArrivalAndTouchesNothingElse) {
    bench_system b(2, 2, 2, 2, 1, 3, 1);
    b.arrive(1, 0.6);
    b.arrive(1, 0.7);
    EXPECT_EQ(b.system.queues.users[1].queue_length, 1);
    EXPECT_EQ(b.system.queues.users[1].arrival_count, 2);
    EXPECT_EQ(b.system.queues.users[1].overflow_count, 1);
    // The lost arrival at 0.7 closes no interval: the busy time since 0.6 is not yet added, and
    // the next queue change will still measure from 0.6.
    EXPECT_EQ(b.system.queues.users[1].last_queue_change_time, 0.6);
    EXPECT_EQ(b.system.queues.users[1].busy_queue_time, 0.0);
    EXPECT_EQ(b.system.queues.users[1].empty_queue_time, 0.6);  // pre-transient time included
}

TEST(Arrivals, TransientBoundaryCountsFromExactlyT) {
    bench_system b(2, 2, 2, 2, 1, 3, 5, 0.5);
    b.arrive(1, 0.4999);
    // The packet before the boundary is queued but not counted, so queue length and arrival count
    // differ from here on.
    EXPECT_EQ(b.system.queues.users[1].arrival_count, 0);
    EXPECT_EQ(b.system.queues.users[1].queue_length, 1);
    b.arrive(1, 0.5);
    EXPECT_EQ(b.system.queues.users[1].arrival_count, 1);
    // Written as a difference because 0.5 - 0.4999 in doubles need not equal the literal 0.0001.
    EXPECT_EQ(b.system.queues.users[1].busy_queue_time, 0.5 - 0.4999);
    EXPECT_EQ(b.system.queues.users[1].user_queue->next->arrived_to_empty_queue, 0);
    // The flag is set on the head packet even though it arrived before the transient time ended.
    EXPECT_EQ(b.system.queues.users[1].user_queue->arrived_to_empty_queue, 1);
}

TEST(Departures, BusyIntervalEndsAtCompletionAndNextStartsAtTheEvent) {
    bench_system b(1, 2, 2, 2, 1, 3, 5);
    b.arrive(1, 0.6);
    const double t = 0.7;
    b.depart(1, t);
    // The departure event fires departure_lead before the packet completes, so the handler adds
    // the lead back to the busy time, while the next interval is measured from the event time t
    // itself.
    EXPECT_EQ(b.system.queues.users[1].busy_queue_time, (t + departure_lead) - 0.6);
    EXPECT_EQ(b.system.queues.users[1].last_queue_change_time, t);
    EXPECT_EQ(b.system.queues.users[1].queue_length, 0);
    b.arrive(1, 0.9);
    EXPECT_EQ(b.system.queues.users[1].empty_queue_time, 0.6 + (0.9 - t));
}

// The ring itself is the frame window's (its own tests); the handler turns
// it over by exactly one frame per event and keeps its length.
TEST(FrameEnd, TurnsTheWindowOverByOneFrame) {
    bench_system b(1, 2, 2, 4, 1, 3, 5);  // W_max = 8, m = 2: 8 frames
    // Twenty turns go round the 8-frame ring more than twice, so a reused frame must take a fresh
    // number: the last is 20, not 20 mod 8 = 4.
    for (int i = 1; i <= 20; ++i) {
        handle_frame_end({FRAME_END, 0, 0}, b.system.frames);
        ASSERT_EQ(b.system.frames.current().frame_number, double(i));
    }
    EXPECT_EQ(b.system.frames.size(), 8u);
}

TEST(SendRequest, OnlyUsersWithADueRequestDraw) {
    // W_0 = 1: every first request goes to slot 1 of the current frame.
    bench_system b(3, 2, 2, 1, 2, 3, 5);
    // User 2 gets no packet, so a draw made for every user would show up as a third one below.
    b.arrive(1, 2e-4);
    b.arrive(3, 2e-4);
    const double t = b.send_time();
    b.send_requests(t);
    const frame& f = b.system.frames.current();
    // Both bookings are counted but the owner field holds one user, so a count above 1 is what
    // marks a collision.
    EXPECT_EQ(f.request_slot_count[1], 2);
    EXPECT_EQ(f.request_slot_owner[1], 3);  // the last to book
    // Draws are counted by comparing with a second stream of the same seed advanced exactly twice.
    EXPECT_EQ(b.random.state(), [] {
        random_stream two_draws(-1);
        two_draws.uniform();
        two_draws.uniform();
        return two_draws.state();
    }());
    // Both now await their result: a second SEND_REQUEST draws nothing.
    const auto state = b.random.state();
    b.send_requests(t);
    EXPECT_EQ(b.random.state(), state);
    // Drained after both SEND_REQUESTs, so a size of 2 also shows that the second one scheduled
    // nothing.
    const auto pending = b.drain();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].type, CHECK_RESULT);
    EXPECT_EQ(pending[0].time, check_result_time(f.start_time, b.system.config.request_subframe_offset, 2));
    EXPECT_EQ(b.system.queues.users[1].z_count, 1);
    // One sample, running from the arrival at 2e-4 to the sending at t.
    EXPECT_EQ(b.system.queues.users[1].z_sum, t - 2e-4);
    EXPECT_EQ(b.system.attempt_stats.attempts(3, 1).sent, 1);
}

// However they became ready, users send in increasing order, a few of them
// or many over several words of the ready set. W_0 = 1 puts every request in
// slot 1; the CHECK_RESULTs tie, and the one booked last comes out first.
TEST(SendRequest, UsersSendInIncreasingOrderWhateverOrderTheyBecameReadyIn) {
    for (const int n : {5, 200}) {
        bench_system b(n, 2, 2, 1, 2, 3, 5);
        // 17 shares no factor with 5 or 200, so each user arrives exactly once but out of order:
        // for n = 5 the order is 1, 3, 5, 2, 4.
        for (int k = 0; k < n; ++k) b.arrive(1 + (k * 17) % n, 2e-4);
        b.send_requests(b.send_time());
        const auto checks = b.drain();
        ASSERT_EQ(checks.size(), static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) EXPECT_EQ(checks[k].user_id, n - k) << n << " users, check " << k;
    }
}

TEST(SendRequest, OutsideTheCurrentFrameStopsTheRunBeforeDrawing) {
    bench_system b(1, 2, 2, 1, 2, 3, 5, 0.5);
    // A user has to be ready here, or an unchanged generator would prove nothing.
    b.arrive(1, 0.25);
    b.send_requests(0.5);
    EXPECT_TRUE(b.system.log.stopped);
    EXPECT_EQ(b.system.log.messages.back(),
              "error in occurrence of a SEND REQUEST; it does not occur within the current frame ");
    EXPECT_EQ(b.random.state(), -1);
}

TEST(SendRequest, AtExactlyTheTransientTimeBooksButCountsNothing) {
    // Frame 0 starts at 0, so its SEND_REQUEST falls at D.
    bench_system c(1, 2, 2, 1, 2, 3, 5, request_subframe_offset(2, 2));
    c.arrive(1, 0.0001);
    c.send_requests(c.send_time());
    EXPECT_FALSE(c.system.log.stopped);
    EXPECT_EQ(c.system.frames.current().request_slot_count[1], 1);
    EXPECT_EQ(c.system.queues.users[1].z_count, 0);
    EXPECT_EQ(c.system.attempt_stats.attempts(1, 1).sent, 0);
    EXPECT_EQ(c.events.head().type, CHECK_RESULT);
}

TEST(Allocation, MoreUncollidedRequestsThanDataSlotsBlocksTheRest) {
    bench_system b(5, 4, 2, 4, 1, 3, 5);
    frame& f = b.system.frames.current();
    // Slots 1 to 4 get owners 2 to 5. With slot 2 collided, three valid requests compete for two
    // data slots.
    for (int s = 1; s <= 4; ++s) {
        f.request_slot_count[s] = s == 2 ? 2 : 1;  // slot 2 collided
        f.request_slot_owner[s] = s + 1;
    }
    b.allocate(1.0);
    std::vector<int> granted;
    int blocked = 0;
    for (int s : {1, 3, 4}) {
        const int a = f.data_slot_grant[s];
        if (a == -1) ++blocked; else granted.push_back(a);
    }
    // Which request is blocked depends on the scheduler, so the test checks the set of grants, not
    // who got which.
    std::sort(granted.begin(), granted.end());
    EXPECT_EQ(granted, (std::vector<int>{1, 2}));
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(f.data_slot_grant[2], -1);
    // The collided slot also reads -1 but is not counted as blocked, so the total is 1 and not 2.
    EXPECT_EQ(b.system.frame_stats.blocked_total, 1);
    EXPECT_EQ(b.system.frame_stats.used_data_slots, 2);
    EXPECT_EQ(b.system.frame_stats.uncollided_histogram[3], 1);
}

TEST(Allocation, FrameWithoutUncollidedRequestsCountsAndDrawsNothing) {
    bench_system b(3, 2, 2, 2, 1, 3, 5);
    b.allocate(1.0);
    EXPECT_EQ(b.random.state(), -1);
    EXPECT_EQ(b.system.frame_stats.frame_count, 1);
    // Both data slots count as offered even though nobody can use them.
    EXPECT_EQ(b.system.frame_stats.offered_data_slots, 2);
    EXPECT_EQ(b.system.frame_stats.uncollided_histogram[0], 1);
}

// A head packet of user 1 whose request sits in slot 1 of the current frame.
packet& booked_head(bench_system& b, int attempt, int slot_count, int grant) {
    b.arrive(1, 0.6);
    packet& p = *b.system.queues.users[1].user_queue;
    // From here the fields are set as if a SEND_REQUEST had already booked the slot, which lets a
    // test pick any attempt number and outcome without drawing.
    p.state = packet_state::request_sent;
    p.attempt = attempt;
    // Must match the current frame, since the check compares the two and reports a mismatch.
    p.target_frame = b.system.frames.current().frame_number;
    p.request_slot = 1;
    p.contention_start_time = p.service_start_time = 0.7;
    b.system.frames.current().request_slot_count[1] = slot_count;
    b.system.frames.current().request_slot_owner[1] = 1;
    b.system.frames.current().data_slot_grant[1] = grant;
    // The arrival marked the user ready, but a user awaiting its result must not be in the ready
    // set.
    b.system.queues.ready_users.clear();
    return p;
}

// One row of the outcome table: the inputs, then what the check should leave. A grant of -1 means
// no data slot, and departs is true for a dropped packet as well as a delivered one.
struct outcome_case {
    const char* name;
    int R, attempt, slot_count, grant;
    bool departs;
    packet_state state;
    double drops, successes;
    // Lets GoogleTest print the case name in failure messages instead of the raw bytes of the
    // struct.
    friend std::ostream& operator<<(std::ostream& out, const outcome_case& c) { return out << c.name; }
};

class CheckResult : public ::testing::TestWithParam<outcome_case> {};
constexpr packet_state sent = packet_state::request_sent, due = packet_state::reattempt_due;

TEST_P(CheckResult, SettlesTheRequest) {
    const outcome_case& c = GetParam();
    bench_system b(1, 2, 2, 4, 1, c.R, 5);
    packet& p = booked_head(b, c.attempt, c.slot_count, c.grant);
    handle_check_result({CHECK_RESULT, 1.0, 1}, b.system, b.events, b.policies.channel);
    const auto pending = b.drain();
    // An ASSERT, because pending[0] is read below and must exist.
    ASSERT_EQ(pending.size(), c.departs ? 1u : 0u);
    const double completion = completion_time(b.system.frames.current().start_time, b.system.config.request_subframe_offset);
    if (c.departs) {
        EXPECT_EQ(pending[0].type, PACKET_DEPARTURE);
        EXPECT_EQ(pending[0].time, completion - departure_lead);
        EXPECT_EQ(p.completion_time, completion);
        // The helper starts service at 0.7 after an arrival at 0.6, so waiting ends where service
        // begins.
        EXPECT_EQ(b.system.queues.users[1].service_time_sum, completion - 0.7);
        EXPECT_EQ(b.system.queues.users[1].waiting_time_sum, 0.7 - 0.6);
    }
    // The departure was drained and not handled, so the packet is still queued and p still refers
    // to it.
    EXPECT_EQ(p.state, c.state);
    EXPECT_EQ(b.system.queues.users[1].request_count, 1);
    // A blocked request counts as uncollided too: it was alone in its slot and merely got no data
    // slot.
    EXPECT_EQ(b.system.queues.users[1].uncollided_count, c.slot_count == 1 ? 1 : 0);
    EXPECT_EQ(b.system.queues.users[1].max_attempt_drop_count, c.drops);
    EXPECT_EQ(b.system.queues.users[1].success_count, c.successes);
    if (c.successes > 0) {
        // Delivery ends after two more request slots and the data slots up to the granted one, so
        // grant 2 adds two data slots. The brackets keep the order of additions, and with it the
        // rounding.
        EXPECT_EQ(p.departure_time, (completion + 2 * REQUEST_SLOT_DURATION) + c.grant * DATA_SLOT_DURATION);
        // attempt_cell maps the attempt number to its table cell, which matters for attempt 140,
        // beyond the last cell.
        EXPECT_EQ(b.system.attempt_stats.attempts(1, b.system.attempt_stats.attempt_cell(c.attempt)).delivered, 1);
    }
}

// With R = 100 there is no limit: attempt 100 retries after a collision and attempt 140 is still
// served. The Outcomes prefix also keeps these cases apart from the plain CheckResult tests below,
// which use another fixture, something GoogleTest rejects within one suite.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CheckResult,
    ::testing::Values(outcome_case{"granted", 3, 2, 1, 2, true, sent, 0, 1},
                      outcome_case{"collided_retries", 3, 2, 2, -1, false, due, 0, 0},
                      outcome_case{"blocked_retries", 3, 1, 1, -1, false, due, 0, 0},
                      outcome_case{"last_attempt_drops", 3, 3, 2, -1, true, sent, 1, 0},
                      outcome_case{"single_attempt_drops", 1, 1, 1, -1, true, sent, 1, 0},
                      outcome_case{"unlimited_never_drops", 100, 100, 2, -1, false, due, 0, 0},
                      outcome_case{"granted_beyond_hundred", 100, 140, 1, 1, true, sent, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckResult, GrantToAnotherSlotOwnerStopsTheRun) {
    bench_system b(2, 2, 2, 4, 1, 3, 5);
    booked_head(b, 1, 1, 1);
    // The slot is uncollided and granted, but now names user 2 while user 1 is being checked.
    b.system.frames.current().request_slot_owner[1] = 2;
    handle_check_result({CHECK_RESULT, 1.0, 1}, b.system, b.events, b.policies.channel);
    EXPECT_TRUE(b.system.log.stopped);
    EXPECT_EQ(b.system.log.messages, std::vector<std::string>{"Error: invalid slot owner"});
}

TEST(CheckResult, WrongHeadFrameIsReportedAndTheCheckGoesOn) {
    bench_system b(1, 2, 2, 4, 1, 3, 5);
    packet& p = booked_head(b, 1, 1, 1);
    p.target_frame += 1;
    handle_check_result({CHECK_RESULT, 1.0, 1}, b.system, b.events, b.policies.channel);
    EXPECT_FALSE(b.system.log.stopped);
    EXPECT_EQ(b.system.log.messages, std::vector<std::string>{" Error: the frame list is not in the right order"});
    // Unlike the wrong owner, a wrong frame number only leaves a message, and the granted packet
    // is still delivered.
    EXPECT_EQ(b.system.queues.users[1].success_count, 1);
}

TEST(Reattempt, BeyondHundredIsCountedInTheLastCells) {
    bench_system b(1, 2, 2, 2, 1, 100, 5);
    packet& p = booked_head(b, 150, 2, -1);
    // Turns the booked packet back into one waiting to resend: state changed, user ready again and
    // the slot freed, so that sending makes attempt 151.
    p.state = packet_state::reattempt_due;
    b.system.queues.ready_users.add(1);
    b.system.frames.current().request_slot_count[1] = 0;
    b.send_requests(b.send_time());
    EXPECT_EQ(p.attempt, 151);
    // Index 99 and attempt 100 both name the last cell, since this array counts from 0 and
    // attempts() from 1.
    EXPECT_EQ(b.system.attempt_stats.reattempt_count[99], 1);
    EXPECT_EQ(b.system.attempt_stats.attempts(1, 100).sent, 1);
    double booked = 0;
    // The frame chosen depends on the backoff draw, so the whole row is summed instead of testing
    // one cell.
    for (double cell : b.system.attempt_stats.reattempt_frame_histogram[99]) booked += cell;
    EXPECT_EQ(booked, 1);
}

}  // namespace
}  // namespace resmac
