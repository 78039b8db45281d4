#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/events/arrival_tournament.hpp"
#include "model/events/event_list.hpp"
#include "model/events/event_order.hpp"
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
        if (e.type == event_type::PACKET_ARRIVAL) {
            arrivals_.put(e, insertion);
        } else {
            insert_walking_from_back(others_, numbered_event{e, insertion},
                                     [](const numbered_event& x) { return x.value.time; });
            note_next_other();
        }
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
        note_next_other();
        return e;
    }
    bool take_head_until(double end, event& next) override {
        if (arrival_next()) return arrivals_.take_head_until(end, next);
        if (others_.empty() || !(others_.back().value.time <= end)) return false;
        next = others_.back().value;
        others_.pop_back();
        note_next_other();
        return true;
    }

    // True when the tournament holds together (arrival_tournament::verify),
    // the short array holds only other events, in order with the next at the
    // back, its place among the arrivals is the one kept, and no insertion
    // number is beyond the last one given.
    bool verify() const {
        if (!arrivals_.verify()) return false;
        const auto place = others_.empty() ? arrival_tournament::after_everything
                                           : arrivals_.place_of(others_.back().value.time, others_.back().insertion);
        if (place != next_other_) return false;
        bool numbered = true;
        arrivals_.for_each_numbered([&](const event&, std::uint64_t insertion) {
            numbered = numbered && insertion <= insertions_;
        });
        for (std::size_t i = 0; i < others_.size(); ++i) {
            const numbered_event& x = others_[i];
            if (x.value.type == event_type::PACKET_ARRIVAL || x.insertion > insertions_) return false;
            if (i > 0 && !runs_before(x.value, x.insertion, others_[i - 1].value, others_[i - 1].insertion))
                return false;
        }
        return numbered;
    }

    // Visits the pending events in execution order (print_list.hpp dumps them).
    template <typename Visit>
    void for_each(Visit visit) const {
        std::vector<numbered_event> pending(others_.begin(), others_.end());
        arrivals_.for_each_numbered(
            [&](const event& e, std::uint64_t insertion) { pending.push_back({e, insertion}); });
        std::sort(pending.begin(), pending.end(), [](const numbered_event& a, const numbered_event& b) {
            return runs_before(a.value, a.insertion, b.value, b.insertion);
        });
        for (const numbered_event& x : pending) visit(x.value);
    }

private:
    // Lets a test break the structure on purpose, to see verify() catch it.
    friend struct arrival_tournament_event_list_probe;

    struct numbered_event {
        event value;
        std::uint64_t insertion;
    };

    // False when the next other event runs first, or nothing is pending.
    bool arrival_next() { return arrivals_.head_runs_before(next_other_); }
    void note_next_other() {
        next_other_ = others_.empty() ? arrival_tournament::after_everything
                                      : arrivals_.place_of(others_.back().value.time, others_.back().insertion);
    }

    arrival_tournament arrivals_;
    std::vector<numbered_event> others_;  // as in short_array_event_list, next at the back
    // The place of others_.back() among the arrivals, kept as others_ changes,
    // so that the choice between the two heads is one comparison.
    arrival_tournament::order_key next_other_ = arrival_tournament::after_everything;
    std::uint64_t insertions_ = 0;
};

}  // namespace resmac
