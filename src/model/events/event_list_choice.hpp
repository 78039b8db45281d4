#pragma once

#include "model/core/parameters.hpp"

namespace resmac {

// The event list a run uses, chosen from its parameters before it starts.
// The choice changes how fast a run goes, never what it computes: every list
// keeps the same order.
//
// A run keeps one pending arrival per user, three frame events and the
// results and departures still due. The arrival tournament keeps the arrivals
// in a tree by user (log2 N matches per arrival) and the rest in a short
// array; the calendar queue costs about the same at every size. The
// tournament is the faster of the two up to a few hundred users and the
// calendar beyond (bench/engine_scenarios, the choice-N scenarios; the
// figures are in docs/performance.md), so the border sits at 256 users.
enum class event_list_kind { arrival_tournament, calendar };

inline constexpr int arrival_tournament_max_users = 256;

constexpr event_list_kind event_list_for(const run_parameters& p) {
    return p.num_users <= arrival_tournament_max_users ? event_list_kind::arrival_tournament
                                                       : event_list_kind::calendar;
}

}  // namespace resmac
