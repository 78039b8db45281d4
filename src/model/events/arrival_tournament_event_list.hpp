#pragma once

#include <cstdint>
#include <vector>

#include "model/events/arrival_tournament.hpp"
#include "model/events/event_list.hpp"
#include "model/core/invariants.hpp"
#include "model/core/event.hpp"
#include "model/events/short_array_event_list.hpp"

namespace resmac {

// Every user has exactly one arrival pending at all times, and with few users
// most events are arrivals. This list keeps the arrivals apart, in a
// tournament by user, and the few other events (the three frame events, the
// results and departures still due) in a short array with the next one at the
// back; the next event is the earlier of the two heads. An arrival's
// successor then costs log2 N matches without a jump instead of a walk among
// the other users' arrivals whose end no branch predictor can guess.
// Insertions are numbered across both parts, so that ties between them go as
// in every event list: among equal times the later insertion first.
//   insert:    an arrival O(log N) (arrival_tournament.hpp); another event
//              O(d), d the other events that run before it
//   take_head: O(1)
//   memory:    the tournament's per-user entries, plus 32 bytes per other
//              pending event
// Arrivals must carry users 1..num_users, at most one pending per user.
class arrival_tournament_event_list final : public event_list {
public:
    explicit arrival_tournament_event_list(int num_users) : arrivals_(num_users) { others_.reserve(64); }

    void insert(const event& e) override {
        const std::uint64_t insertion = ++insertions_;
        if (e.type == event_type::PACKET_ARRIVAL)
            arrivals_.put(e, insertion);
        else
            insert_walking_from_back(others_, numbered_event{e, insertion},
                                     [](const numbered_event& x) { return x.value.time; });
    }
    bool empty() const override { return arrivals_.empty() && others_.empty(); }
    const event& head() override {
        RESMAC_CHECK(!empty());
        return arrival_next() ? arrivals_.head() : others_.back().value;
    }
    event take_head() override {
        RESMAC_CHECK(!empty());
        if (arrival_next()) return arrivals_.take_head();
        const event e = others_.back().value;
        others_.pop_back();
        return e;
    }

private:
    struct numbered_event {
        event value;
        std::uint64_t insertion;
    };

    bool arrival_next() {
        if (others_.empty()) return true;
        if (arrivals_.empty()) return false;
        const numbered_event& other = others_.back();
        return arrivals_.head_runs_before(other.value.time, other.insertion);
    }

    arrival_tournament arrivals_;
    std::vector<numbered_event> others_;  // as in short_array_event_list, next at the back
    std::uint64_t insertions_ = 0;
};

}  // namespace resmac
