#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/events/arrival_tournament.hpp"
#include "model/events/batch_array.hpp"
#include "model/events/event_list.hpp"
#include "model/events/event_order.hpp"
#include "model/core/invariants.hpp"
#include "model/core/event.hpp"

namespace resmac {

// Every user has exactly one arrival pending at all times, and with few users
// most events are arrivals. This list keeps the arrivals apart, in a
// tournament by user, and the other events (the three frame events, the
// results and departures still due) in a short array of batches with the
// next one at the back (batch_array.hpp); the next event is the earlier of
// the two heads. An arrival's successor then costs log2 N matches without a
// jump instead of a walk among the other users' arrivals whose end no branch
// predictor can guess.
// Insertions are numbered across both parts, so that ties between them go as
// in every event list: among equal times the later insertion first.
//   insert:    an arrival O(log N) (arrival_tournament.hpp); another event
//              O(b), b the batches of other events that run before it
//   take_head: O(1)
//   memory:    the tournament's per-user entries, plus 32 bytes per batch of
//              other events and 16 per further member
// Arrivals must carry users 1..num_users, at most one pending per user.
class arrival_tournament_event_list final : public event_list {
public:
    explicit arrival_tournament_event_list(int num_users) : arrivals_(num_users) {}

    // Always inlined where the list's type is known: the run's loop places
    // an arrival at every arrival, and GCC, left to itself, would call it.
    [[gnu::always_inline]] void insert(const event& e) override {
        const std::uint64_t insertion = ++insertions_;
        if (e.type == event_type::PACKET_ARRIVAL) {
            arrivals_.put(e, insertion);
        } else {
            insert_other(e, insertion);
        }
    }
    // The user of the next pending arrival, whether or not another event
    // runs first; at least one arrival must be pending.
    int next_arrival_user() const { return arrivals_.next_user(); }
    bool empty() const override { return arrivals_.empty() && others_.empty(); }
    const event& head() override {
        RESMAC_CHECK(!empty());
        if (arrival_next()) return arrivals_.head();
        head_ = others_.back().value;
        return head_;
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
    // the array of batches holds only other events, in order with the next at
    // the back (batch_array::verify), its place among the arrivals is the one
    // kept, and no insertion number is beyond the last one given.
    bool verify() const {
        if (!arrivals_.verify()) return false;
        const auto place = others_.empty() ? arrival_tournament::after_everything
                                           : arrivals_.place_of(others_.back().value.time, others_.back().insertion);
        if (place != next_other_) return false;
        bool numbered = true;
        arrivals_.for_each_numbered(
            [&](const event&, std::uint64_t insertion) { numbered = numbered && insertion <= insertions_; });
        others_.for_each_numbered([&](const event& e, std::uint64_t insertion) {
            numbered = numbered && e.type != event_type::PACKET_ARRIVAL && insertion <= insertions_;
        });
        return numbered && others_.verify();
    }

    // Visits the pending events in execution order (print_list.hpp dumps them).
    template <typename Visit>
    void for_each(Visit visit) const {
        std::vector<numbered_event> pending;
        const auto keep = [&](const event& e, std::uint64_t insertion) { pending.push_back({e, insertion}); };
        others_.for_each_numbered(keep);
        arrivals_.for_each_numbered(keep);
        std::sort(pending.begin(), pending.end(), [](const numbered_event& a, const numbered_event& b) {
            return runs_before(a.value, a.insertion, b.value, b.insertion);
        });
        for (const numbered_event& x : pending) visit(x.value);
    }

private:
    // Lets a test break the structure on purpose, to see verify() catch it.
    friend struct arrival_tournament_event_list_probe;

    using numbered_event = batch_array::numbered_event;

    void insert_other(const event& e, std::uint64_t insertion) {
        if (others_.insert(e, insertion)) note_next_other();
    }
    // False when the next other event runs first, or nothing is pending.
    bool arrival_next() { return arrivals_.head_runs_before(next_other_); }
    void note_next_other() {
        next_other_ = others_.empty() ? arrival_tournament::after_everything
                                      : arrivals_.place_of(others_.back().value.time, others_.back().insertion);
    }

    arrival_tournament arrivals_;
    batch_array others_;
    // The place of others_.back() among the arrivals, kept as others_ changes,
    // so that the choice between the two heads is one comparison.
    arrival_tournament::order_key next_other_ = arrival_tournament::after_everything;
    std::uint64_t insertions_ = 0;
    event head_;  // the last head() handed out of the other events
};

}  // namespace resmac
