#pragma once

#include "model/parameters.hpp"

namespace resmac {

// The event list a run uses, chosen from its parameters before it starts.
//
// A run keeps one pending arrival per user, three frame events and the
// results and departures still due. The arrival tournament keeps the arrivals
// in a tree by user (log2 N matches per arrival) and the rest in a short
// array (a step per pending event that runs before a new one); the calendar
// queue costs about the same at every size. Measured with
// bench/engine_scenarios, medians of five interleaved runs, tournament /
// calendar, over three sessions: on `choice-N` (`small`'s saturated users, N
// of them) 0.62 to 0.64 at 4 users, 0.60 to 0.61 at 16, 0.62 at 32, 0.66 to
// 0.67 at 64, 0.70 to 0.75 at 128, 0.77 to 0.81 at 256; on `choice-wide-N`
// (re-attempts over up to 256 frames) 0.70 to 0.72 at 64, 0.74 to 0.75 at
// 256, 0.81 to 0.84 at 512; on `choice-light-N` (the light load of `scale-N`)
// 0.96 to 1.07 from 64 to 512 users, about the spread between two runs of
// the same list. On `scale-N`: 1.00 to 1.03 at 1 000 users, 0.95 to 1.19 at
// 10 000 and 100 000, 1.55 to 1.78 at 1 000 000. The tournament serves up to
// 256.
enum class event_list_kind { arrival_tournament, calendar };

inline constexpr int arrival_tournament_max_users = 256;

constexpr event_list_kind event_list_for(const run_parameters& p) {
    return p.num_users <= arrival_tournament_max_users ? event_list_kind::arrival_tournament
                                                       : event_list_kind::calendar;
}

}  // namespace resmac
