#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/core/event.hpp"
#include "model/core/invariants.hpp"
#include "model/events/event_order.hpp"

namespace resmac {

// Numbered events in a short array kept sorted with the next one at the back,
// where the events of one kind and time that arrive one after another share
// an entry, a batch. A frame's results share a time and so do its
// departures: with many users in contention a batch holds a frame's worth,
// and an insertion walks over a few entries instead of every pending event.
//
// A new event goes in front of the first entry from the back whose time is
// the same or later, as in insert_walking_from_back; when that entry is of
// its kind and time, the event joins it as its newest member instead, which
// is the same place in the order. The events come back newest member first,
// each with its own insertion number.
//   insert:    O(e), e the entries that run before the new event
//   take:      O(1)
//   memory:    32 bytes per entry and 16 per further member of a batch, both
//              recycled, so a run in steady state allocates nothing
class batch_array {
public:
    struct numbered_event {
        event value;
        std::uint64_t insertion;
    };

    batch_array() { entries_.reserve(64); }

    bool empty() const { return entries_.empty(); }

    // True when the new event is the next one.
    bool insert(const event& e, std::uint64_t insertion) {
        const std::size_t back = entries_.size();
        std::size_t at = back;
        while (at > 0 && entries_[at - 1].time < e.time) --at;
        if (at > 0 && joins(entries_[at - 1], e)) {
            join(entries_[at - 1], e.user_id, insertion);
            return at == back;
        }
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at),
                        entry{e.time, e.type, e.user_id, insertion, no_member});
        return at == back;
    }

    // The next event; the array must not be empty.
    numbered_event back() const {
        RESMAC_CHECK(!entries_.empty());
        const entry& b = entries_.back();
        return {{b.type, b.time, b.user_id}, b.insertion};
    }
    void pop_back() {
        RESMAC_CHECK(!entries_.empty());
        entry& b = entries_.back();
        if (b.older != no_member) {
            leave(b);
            return;
        }
        entries_.pop_back();
    }

    // Visits the pending events in the order they run.
    template <typename Visit>
    void for_each_numbered(Visit visit) const {
        for (std::size_t i = entries_.size(); i-- > 0;) {
            const entry& n = entries_[i];
            visit(event{n.type, n.time, n.user_id}, n.insertion);
            for (std::uint32_t c = n.older; c != no_member; c = members_[c].older)
                visit(event{n.type, n.time, members_[c].user_id}, members_[c].insertion);
        }
    }

    // True when the events, read in the order they come back, run one after
    // another as every event list orders them, and each member cell is either
    // in one batch or free.
    bool verify() const {
        bool in_order = true, first = true;
        numbered_event previous{};
        std::size_t linked = 0;
        for_each_numbered([&](const event& e, std::uint64_t insertion) {
            if (!first && !runs_before(previous.value, previous.insertion, e, insertion)) in_order = false;
            previous = {e, insertion};
            first = false;
            ++linked;
        });
        std::size_t free_cells = 0;
        for (std::uint32_t c = free_member_; c != no_member && free_cells <= members_.size(); c = members_[c].older)
            ++free_cells;
        return in_order && linked - entries_.size() + free_cells == members_.size();
    }

private:
    // Lets a test break the structure on purpose, to see verify() catch it.
    friend struct batch_array_probe;

    static constexpr std::uint32_t no_member = std::numeric_limits<std::uint32_t>::max();
    // One event, or a batch whose newest member is the one here and whose
    // older members follow in member cells, newest first.
    struct entry {
        double time;
        event_type type;
        int user_id;
        std::uint64_t insertion;
        std::uint32_t older;
    };
    struct member {
        int user_id;
        std::uint32_t older;  // the next older member; on the free list, the next free cell
        std::uint64_t insertion;
    };
    // The same time to the last bit: -0 and 0 run as a tie but stay apart,
    // so that each event comes back with its own time.
    static bool joins(const entry& n, const event& e) {
        return std::bit_cast<std::uint64_t>(n.time) == std::bit_cast<std::uint64_t>(e.time) && n.type == e.type;
    }
    // The new event becomes the batch's newest member.
    void join(entry& n, int user, std::uint64_t insertion) {
        const member older{n.user_id, n.older, n.insertion};
        std::uint32_t cell = free_member_;
        if (cell == no_member) {
            cell = static_cast<std::uint32_t>(members_.size());
            members_.push_back(older);
        } else {
            free_member_ = members_[cell].older;
            members_[cell] = older;
        }
        n.user_id = user;
        n.insertion = insertion;
        n.older = cell;
    }
    // The batch's newest member has been taken: the next older one takes its
    // place.
    void leave(entry& n) {
        const std::uint32_t cell = n.older;
        n.user_id = members_[cell].user_id;
        n.insertion = members_[cell].insertion;
        n.older = members_[cell].older;
        members_[cell].older = free_member_;
        free_member_ = cell;
    }

    std::vector<entry> entries_;  // the next at the back; see the class comment
    std::vector<member> members_;
    std::uint32_t free_member_ = no_member;
};

}  // namespace resmac
