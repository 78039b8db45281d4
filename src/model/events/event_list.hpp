#pragma once

#include "model/core/event.hpp"

// The implementations, each in a file named for it (n pending events, N users,
// d the pending events that run before a new one):
//
//   list                 insert              take        memory per pending event    serves
//   sorted_event_list    O(n) walk           O(1)        one heap node (32 B)        the reference: tests and
//                                                                                    the differential test
//   heap_event_list      O(log n)            O(log n)    32 B array entry            tests, bench
//   short_array_...      O(d) walk from      O(1)        24 B array entry            tests, bench
//                        the back
//   calendar_event_list  O(1) expected       O(1) amort. 32 B node, recycled; 8 B    runs of more than 2^16
//                                                        for each further event of   users
//                                                        a run of one kind and time;
//                                                        8 B and a bit per bucket
//   arrival_tournament_  arrival O(log N),   O(1)        per user 2 to 4 16 B keys;  runs of up to 2^16
//   event_list           other O(b), b the               32 B per batch of other     (65 536) users
//                        batches before it               events, 16 B per further
//                                                        member
//
// Which one a run uses is event_list_for (event_list_choice.hpp): the rule
// and the crossover it rests on are there, the figures in docs/performance.md.
// A run names the list's concrete type (simulate_with), and so do the
// handlers that insert, so that its operations are inlined into the loop and
// into them; the interface below is what the tests see.
namespace resmac {

// The pending events of a run, in the order they are to be executed:
// ascending time, and among equal times the most recently inserted first.
// That tie rule is part of the model's behaviour (the order of the initial
// events and of successors depends on it), so every implementation keeps it.
class event_list {
public:
    virtual ~event_list() = default;

    virtual void insert(const event& e) = 0;
    virtual bool empty() const = 0;
    // The next event to execute; the list must not be empty. Not const: a
    // list may put off the work of finding its next event until it is asked
    // for (the calendar searches for its next bucket here, the tournament
    // empties the leaf of the arrival taken last), so asking may settle it.
    // The reference stays valid until the list is next changed.
    virtual const event& head() = 0;
    // Removes and returns the next event; the list must not be empty.
    virtual event take_head() = 0;
    // The run's step: when the list holds an event at or before `end`, takes
    // the next one into `next` and returns true; otherwise returns false. The
    // fast lists do it in one pass, finding their next event once.
    virtual bool take_head_until(double end, event& next) {
        if (empty() || !(head().time <= end)) return false;
        next = take_head();
        return true;
    }
};

// The two lists the model's own rules run on (event_list_choice.hpp chooses
// between them); their handlers are compiled once for each.
class arrival_tournament_event_list;
class calendar_event_list;

}  // namespace resmac
