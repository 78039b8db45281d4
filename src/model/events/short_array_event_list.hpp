#pragma once

#include <cstddef>
#include <vector>

#include "model/events/event_list.hpp"
#include "model/core/invariants.hpp"
#include "model/core/event.hpp"

namespace resmac {

// A short array kept sorted with the next event at the back, so taking it is
// a pop and an insertion walks from the back: a successor scheduled soon after
// the event just taken, the common case, stops after a step or two, and the
// events it passes move by one entry in memory the processor already holds.
//   insert:    O(d), d the number of pending events that run before the new one;
//              at worst a walk and a move over the whole array
//   take_head: O(1)
//   memory:    one array entry (an event) per pending event; the array only
//              grows, so a run in steady state allocates nothing
// Made for runs with a few dozen pending events at most; past that the walks
// cost more than the calendar queue's buckets (see event_list_choice.hpp).
//
// The walk itself, for an array of any entry that carries an event as
// time_of names it: execution order is from the back, the entries that run
// before the new one (strictly earlier) move up by one as the walk passes
// them, and it goes in front of the first that does not.
template <typename Entry, typename TimeOf>
void insert_walking_from_back(std::vector<Entry>& entries, const Entry& added, TimeOf time_of) {
    const double t = time_of(added);
    entries.push_back(added);
    std::size_t at = entries.size() - 1;
    while (at > 0 && time_of(entries[at - 1]) < t) {
        entries[at] = entries[at - 1];
        --at;
    }
    entries[at] = added;
}

class short_array_event_list final : public event_list {
public:
    short_array_event_list() { events_.reserve(64); }

    void insert(const event& e) override {
        insert_walking_from_back(events_, e, [](const event& x) { return x.time; });
    }
    bool empty() const override { return events_.empty(); }
    const event& head() override {
        RESMAC_CHECK(!events_.empty());
        return events_.back();
    }
    event take_head() override {
        RESMAC_CHECK(!events_.empty());
        const event e = events_.back();
        events_.pop_back();
        return e;
    }

private:
    std::vector<event> events_;  // descending time; among equal times the later insertion nearer the back
};

}  // namespace resmac
