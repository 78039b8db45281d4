// The model's invariants run in a checked build (the sanitize preset) and are
// compiled out otherwise; these cases break one on purpose.
#include <gtest/gtest.h>

#include "model/events/arrival_tournament_event_list.hpp"
#include "model/run/driver.hpp"
#include "model/events/heap_event_list.hpp"
#include "model/events/sorted_event_list.hpp"

namespace resmac {
namespace {

const run_parameters small{.initial_window = 4, .truncation_number = 1, .max_attempt = 3, .num_users = 2,
                           .num_request_slots = 2, .num_data_slots = 2, .buffer_size = 2, .arrival_rate = 100,
                           .seed = -1, .transient_time = 0.5, .simulation_time = 1};

// An event of a type the model does not know: in a checked build a broken
// invariant; otherwise it does nothing, draws nothing and schedules nothing.
TEST(Invariants, UnknownEventTypeTripsACheckOrDoesNothing) {
    mac_system system(small);
    default_policies policies(small);
    sorted_event_list events;
    random_stream random(-1);
    const event unknown{static_cast<event_type>(7), 0.75, 1};
    if constexpr (invariants_checked) {
        EXPECT_DEATH(execute_event(unknown, system, events, random, policies), "invariant broken");
    } else {
        execute_event(unknown, system, events, random, policies);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(random.state(), -1);
        EXPECT_EQ(system.queues.users[1].arrival_count, 0);
        EXPECT_TRUE(system.log.messages.empty());
    }
}

TEST(Invariants, NothingIsTakenFromAnEmptyList) {
    if constexpr (!invariants_checked) GTEST_SKIP() << "invariants are compiled out in this build";
    EXPECT_DEATH(sorted_event_list().take_head(), "invariant broken");
    EXPECT_DEATH(heap_event_list().head(), "invariant broken");
    EXPECT_DEATH(mac_system(small).queues.remove_user_queue(1), "invariant broken");
    EXPECT_DEATH(arrival_tournament_event_list(2).take_head(), "invariant broken");
}

// The tournament holds one arrival per user of 1..N.
TEST(Invariants, TheArrivalTournamentTakesOneArrivalPerKnownUser) {
    if constexpr (!invariants_checked) GTEST_SKIP() << "invariants are compiled out in this build";
    using enum event_type;
    EXPECT_DEATH(arrival_tournament_event_list(2).insert({PACKET_ARRIVAL, 1.0, 3}), "invariant broken");
    EXPECT_DEATH(arrival_tournament_event_list(2).insert({PACKET_ARRIVAL, 1.0, 0}), "invariant broken");
    EXPECT_DEATH(
        {
            arrival_tournament_event_list events(2);
            events.insert({PACKET_ARRIVAL, 1.0, 2});
            events.insert({PACKET_ARRIVAL, 2.0, 2});
        },
        "invariant broken");
}

}  // namespace
}  // namespace resmac
