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
// array of batches; the calendar queue keeps them all in buckets of time.
// Whole runs at the load of `scale-N` took 0.91 to 0.95 of the calendar's
// time from 1 000 to 65 536 users, with less memory (docs/performance.md);
// at 100 000 the two were even, and beyond, the tree's 32 bytes per leaf (a
// power of two of them) outgrow the calendar, which at a million users is
// also a fifth faster. So the border sits at 2^16 users.
enum class event_list_kind { arrival_tournament, calendar };

inline constexpr int arrival_tournament_max_users = 1 << 16;

constexpr event_list_kind event_list_for(const run_parameters& p) {
    return p.num_users <= arrival_tournament_max_users ? event_list_kind::arrival_tournament
                                                       : event_list_kind::calendar;
}

}  // namespace resmac
