#pragma once

#include "model/parameters.hpp"

namespace resmac {

// The event list a run uses, chosen from its parameters before it starts.
//
// A run keeps about one pending event per user (each user's next arrival),
// three frame events and the results and departures still due, so the
// population decides how many events are pending. The short array costs a
// step per pending event that runs before a new one; the calendar queue costs
// about the same at every size. With few users the array wins (no bucket
// arithmetic, one cache line for the next few events); from the crossover on
// the calendar wins. Measured with bench/engine_scenarios on `choice-N`
// (`small`'s parameters with N users, the same number of events), medians of
// three interleaved runs, array / calendar: 0.82 at 4 users, 0.86 at 8, 0.92
// at 16, 0.97 at 24, 1.01 at 32, 1.13 at 48, 1.19 at 64. The lists cost the
// same at about 30 users, so the array serves up to 28.
enum class event_list_kind { short_array, calendar };

inline constexpr int short_array_max_users = 28;

constexpr event_list_kind event_list_for(const run_parameters& p) {
    return p.num_users <= short_array_max_users ? event_list_kind::short_array : event_list_kind::calendar;
}

}  // namespace resmac
