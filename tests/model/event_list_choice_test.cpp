/*
 * Checks which event list event_list_for picks for a number of users and an arrival rate, on both
 * sides of the limit between the two kinds.
 */
#include <gtest/gtest.h>

#include "model/event_list_choice.hpp"

namespace resmac {
namespace {

// Only the users and the rate vary; the rest is fixed and filled by position.
run_parameters with_users(int n, double rate) {
    run_parameters p{8, 0, 1, n, 8, 8, 10, rate, -5, 0.1, 20.1};
    return p;
}

TEST(EventListChoice, FewUsersTakeTheArrivalTournamentManyTheCalendar) {
    struct row {
        int users;
        double rate;
        event_list_kind expected;
    };
    // The limit is taken from the constant, so these rows follow it when it is tuned.
    const row rows[] = {
        {1, 1e8, event_list_kind::arrival_tournament},  // one user at any rate: a handful of events pending
        {1, 0.5, event_list_kind::arrival_tournament},
        {8, 20000, event_list_kind::arrival_tournament},
        {arrival_tournament_max_users, 20000, event_list_kind::arrival_tournament},
        {arrival_tournament_max_users + 1, 20000, event_list_kind::calendar},
        {10000, 1, event_list_kind::calendar},
    };
    for (const row& r : rows)
        EXPECT_EQ(event_list_for(with_users(r.users, r.rate)), r.expected) << r.users << " users at " << r.rate;
}

}  // namespace
}  // namespace resmac
