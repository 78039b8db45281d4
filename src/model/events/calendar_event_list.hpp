#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <cstdint>
#include <deque>
#include <vector>

#include "model/events/event_list.hpp"
#include "model/events/event_order.hpp"
#include "model/core/invariants.hpp"
#include "model/memory/large_table_allocator.hpp"
#include "model/core/parameters.hpp"
#include "model/core/durations.hpp"
#include "model/core/event.hpp"

namespace resmac {

// A calendar queue: time is cut into buckets of equal width, and a ring of
// buckets covers the near future, each bucket a short list sorted exactly as
// the reference list is (a new event goes in front of the first one at the
// same time or later). Events beyond the ring's horizon wait in a heap keyed
// on (time, insertion number) and move into their bucket, in order, when the
// horizon reaches it.
// Events of one kind at one time, inserted one after another, are kept as one
// entry, a batch: a frame's results and its departures each share a time, so
// a batch holds a whole frame's worth. An event joins the entry it would
// otherwise be linked in front of, the first at its time in the bucket, when
// that entry is of its kind and time; the entry's newest member is then the
// newest event at that time, so it runs first, as the tie rule asks. Taking a
// batch takes its newest member; an event of another kind at the same time
// goes in front of the batch as a new entry, so a later one of the batch's
// kind starts a batch of its own.
//   insert:    O(1) expected when a bucket holds a few events: a walk over one
//              bucket; O(log f) for an event beyond the horizon, f of them pending
//   take_head: O(1) amortised while pending events are spread over the ring
//   memory:    one node per entry and one member cell per further event of a
//              batch, both recycled, plus one pointer and a bit per bucket
// `for_run` picks a width and a ring size from the parameters of a run.
// The ring starts at the bucket of the event taken last, not at the next
// pending one, so a successor inserted between the two (the common case when
// few events are pending and they are far apart in buckets) goes straight
// into its bucket. Inserting an event earlier than the one taken last is
// allowed and costs a walk over the buckets it moves the ring back by.
class calendar_event_list final : public event_list {
public:
    explicit calendar_event_list(double bucket_width = FRAME_DURATION, std::size_t bucket_count = 1 << 16);
    // Buckets of about one event each, and a horizon that holds nearly every
    // user's next arrival.
    static calendar_event_list for_run(const run_parameters& parameters);

    void insert(const event& e) override {
        if (joinable_ != nullptr && joins(*joinable_, e)) {
            ++near_count_;
            join_batch(*joinable_, e.user_id);
            return;
        }
        place(e);
    }
    bool empty() const override { return near_count_ == 0 && far_.empty() && delayed_count_ == 0; }
    const event& head() override {
        RESMAC_CHECK(!empty());
        if (settle_due_) settle();
        RESMAC_CHECK(head_in_place());
        head_ = event_of(*ring_[slot(current_)]);
        return head_;
    }
    event take_head() override {
        RESMAC_CHECK(!empty());
        if (settle_due_) settle();
        RESMAC_CHECK(head_in_place());
        return unlink_head();
    }
    bool take_head_until(double end, event& next) override {
        if (empty()) return false;
        if (settle_due_) settle();
        RESMAC_CHECK(head_in_place());
        if (!(ring_[slot(current_)]->time <= end)) return false;
        next = unlink_head();
        return true;
    }

    // True when the structure holds together: every event in the bucket its
    // time names, each bucket in order, the occupancy bits matching the ring,
    // the first event in place once settled, the delayed links and the far
    // heap where they belong, every node and every member cell either linked
    // or free, the joinable entry still first at its time. A walk over the
    // whole ring: the checked build runs it now and then, and a debugger
    // or a test whenever it likes.
    bool verify() const;
    // The pending events in execution order, for a dump (print_list).
    std::vector<event> pending_in_order() const;
    template <typename Visit>
    void for_each(Visit visit) const {
        for (const event& e : pending_in_order()) visit(e);
    }

    static constexpr std::size_t max_buckets = std::size_t{1} << 22;
    static constexpr double min_bucket_width = 1e-12;  // keeps bucket numbers finite at absurd rates
    static constexpr std::int64_t lookahead = 8;
    // An event this many buckets ahead or more is linked a few insertions
    // later, once its bucket has been fetched from memory.
    static constexpr std::int64_t link_delay_span = 16;
    static constexpr std::size_t link_delay_batch = 8;
    // A ring this small stays in the cache, and delaying would only cost.
    static constexpr std::size_t cached_ring_buckets = std::size_t{1} << 15;

private:
    // Lets a test break the structure on purpose, to see verify() catch it.
    friend struct calendar_event_list_probe;

    // The new event, which joins no batch without a search, goes into its
    // bucket. Kept apart from insert so that a join saves no registers.
    [[gnu::noinline]] void place(const event& e) {
        const std::int64_t bucket = bucket_of(e.time);
        if (near_count_ > 0 && bucket >= base_ && bucket < horizon()) {
            if (bucket < current_) current_ = bucket;
            if (bucket - current_ >= delay_links_from_)
                link_later(e, bucket);
            else
                insert_near(e, bucket);
        } else {
            insert_elsewhere(e, bucket);
        }
    }

    static constexpr std::uint32_t no_member = std::numeric_limits<std::uint32_t>::max();
    // An entry of a bucket: one event, or a batch of events of one kind and
    // time whose newest member is the one here and whose older members follow
    // in member cells, newest first. The event's fields are laid out apart so
    // that the link to the cells fits in the node's 32 bytes.
    struct node {
        double time = 0;
        event_type type{};
        int user_id = 0;
        node* next = nullptr;
        std::uint32_t older = no_member;
    };
    static_assert(sizeof(node) <= 32, "a batch costs no room in the nodes of single events");
    struct member {
        int user_id = 0;
        std::uint32_t older = no_member;  // the next older member of the batch; on the free list, the next free cell
    };
    static event event_of(const node& n) { return {n.type, n.time, n.user_id}; }
    // The same time to the last bit: -0 and 0 run as a tie but stay apart,
    // so that each event comes back with its own time.
    static bool joins(const node& n, const event& e) {
        return std::bit_cast<std::uint64_t>(n.time) == std::bit_cast<std::uint64_t>(e.time) && n.type == e.type;
    }
    struct far_entry {
        event value;
        std::uint64_t order;  // larger runs first among equal times
    };
    // The far heap's comparison: the top of the heap is the far event that runs first.
    static bool runs_after(const far_entry& a, const far_entry& b) {
        return runs_before(b.value, b.order, a.value, a.order);
    }

    std::int64_t bucket_of(double time) const {
        // Multiplying by a positive constant keeps the order of times, so
        // buckets are in the order of the events they hold.
        const double q = time * per_bucket_;
        if (q >= 0 && q < bucket_limit) return static_cast<std::int64_t>(q);  // truncation is floor here
        return clamped_bucket(q);
    }
    static std::int64_t clamped_bucket(double q);
    // Bucket numbers far beyond any run are folded onto one, which stays
    // correct: far events are ordered by the heap, and a bucket keeps its
    // events sorted.
    static constexpr double bucket_limit = 4e18;
    std::size_t slot(std::int64_t bucket) const { return static_cast<std::uint64_t>(bucket) & mask_; }
    std::int64_t horizon() const { return base_ + static_cast<std::int64_t>(ring_.size()); }
    // The bucket a slot holds: the one of base_ .. horizon() - 1 it is the slot of.
    std::int64_t bucket_in(std::size_t at) const {
        return base_ + static_cast<std::int64_t>((at - slot(base_)) & mask_);
    }
    bool marked(std::size_t at) const { return (occupied_[at >> 6] >> (at & 63)) & 1; }
    struct linked_counts {
        std::size_t nodes = 0;
        std::size_t members = 0;
    };
    bool ring_in_order(linked_counts& linked) const;
    bool delayed_links_in_place() const;
    bool far_heap_in_place() const;
    bool every_node_accounted_for(std::size_t linked_nodes) const;
    bool every_member_accounted_for(std::size_t linked_members) const;

    node* new_node(const event& e) {
        node* n = free_;
        if (n != nullptr)
            free_ = n->next;
        else
            n = &storage_.emplace_back();
        n->time = e.time;
        n->type = e.type;
        n->user_id = e.user_id;
        n->next = nullptr;
        n->older = no_member;
        return n;
    }
    // The new event becomes the batch's newest member.
    void join_batch(node& n, int user) {
        const std::uint32_t cell = free_member_;
        if (cell == no_member) return join_batch_in_new_cell(n, user);
        free_member_ = members_[cell].older;
        members_[cell] = {n.user_id, n.older};
        n.user_id = user;
        n.older = cell;
    }
    // Apart, so that the common join above calls nothing and saves no registers.
    [[gnu::noinline]] void join_batch_in_new_cell(node& n, int user) {
        const auto cell = static_cast<std::uint32_t>(members_.size());
        members_.push_back({n.user_id, n.older});
        n.user_id = user;
        n.older = cell;
    }
    // The batch's newest member has been taken: the next older one takes its place.
    void leave_batch(node& n) {
        const std::uint32_t cell = n.older;
        n.user_id = members_[cell].user_id;
        n.older = members_[cell].older;
        members_[cell].older = free_member_;
        free_member_ = cell;
    }
    // Puts the entry's events, in the order they run, at the end of `out`.
    void append_events(const node& n, std::vector<event>& out) const;
    // Returns the member cells of a batch that leaves the ring to the free list.
    void free_members(node& n);
    // Takes the first event of the current bucket, which is in place.
    event unlink_head() {
        node*& first = ring_[slot(current_)];
        node* n = first;
        --near_count_;
        const event e = event_of(*n);
        if (n->older != no_member) {
            leave_batch(*n);
            return e;
        }
        first = n->next;
        n->next = free_;
        free_ = n;
        joinable_ = nullptr;
        if (first == nullptr) {
            // The search for the next event waits until it is asked for: by
            // then the successor of this one is usually in, a bucket or two
            // on, and the search is short however sparse the ring is.
            mark_empty(slot(current_));
            move_base_to(current_);
            settle_due_ = true;
        }
        // The events a few buckets on were mostly scheduled long ago; asking
        // for them now hides the wait for memory behind the events between.
        if (const node* ahead = ring_[slot(current_ + lookahead)]) __builtin_prefetch(ahead);
        return e;
    }
    // The new event goes in front of the first entry at the same time or
    // later, or into it when it is a batch of its own kind and time.
    void insert_near(const event& e, std::int64_t bucket) {
        const std::size_t at = slot(bucket);
        node** link = &ring_[at];
        ++near_count_;
        if (*link == nullptr) {
            mark_occupied(at);
            *link = joinable_ = new_node(e);
            return;
        }
        while (*link != nullptr && e.time > (*link)->time) link = &(*link)->next;
        node* const later = *link;
        if (later != nullptr && joins(*later, e)) {
            join_batch(*later, e.user_id);
            joinable_ = later;
            return;
        }
        node* n = new_node(e);
        n->next = later;
        *link = joinable_ = n;
    }
    // One bit per bucket, set while the bucket holds events: the next
    // non-empty bucket is found a word of 64 buckets at a time.
    void mark_occupied(std::size_t at) { occupied_[at >> 6] |= std::uint64_t{1} << (at & 63); }
    void mark_empty(std::size_t at) { occupied_[at >> 6] &= ~(std::uint64_t{1} << (at & 63)); }
    std::size_t next_occupied(std::size_t from) const;

    // Events whose bucket is still being fetched. Each lies at least
    // link_delay_span buckets beyond the current one when it comes, and all
    // are linked before the current bucket gets that close to the nearest, so
    // no later insertion into its bucket can overtake it.
    struct delayed_link {
        event value;
        std::int64_t bucket;
    };
    void link_later(const event& e, std::int64_t bucket) {
        __builtin_prefetch(&ring_[slot(bucket)], 1);
        joinable_ = nullptr;  // the waiting event may tie with it and will go in front
        delayed_[delayed_count_++] = {e, bucket};
        if (bucket < nearest_delayed_) nearest_delayed_ = bucket;
        if (delayed_count_ == link_delay_batch) link_delayed();
    }
    void link_delayed();

    void insert_elsewhere(const event& e, std::int64_t bucket);
    void append_near(const event& e, std::int64_t bucket);
    void push_far(const event& e, std::uint64_t order);
    far_entry pop_far();
    void move_horizon_back_to(std::int64_t bucket);
    void move_base_to(std::int64_t bucket);
    void settle();
    // The invariant below, once the next event has been searched for.
    bool head_in_place() const {
        return ring_[slot(current_)] != nullptr && (far_.empty() || bucket_of(far_.front().value.time) >= horizon());
    }
    event head_;  // what head() returned last
    // The entry the last event went into, while it is still the first at its
    // time in its bucket and no event of that time waits to be linked: the
    // next event of its kind and time joins it without a search. A frame's
    // departures come one after another, and so do most of its results.
    node* joinable_ = nullptr;
    bool joinable_in_place() const;

    double per_bucket_;  // 1 / bucket width
    std::size_t mask_;
    std::vector<node*, large_table_allocator<node*>> ring_;
    std::vector<std::uint64_t> occupied_;
    std::array<delayed_link, link_delay_batch> delayed_{};
    std::size_t delayed_count_ = 0;
    std::int64_t delay_links_from_;  // link_delay_span, or never for a ring that stays cached
    std::int64_t nearest_delayed_ = std::numeric_limits<std::int64_t>::max();
    // Invariant: the ring holds buckets base_ .. horizon() - 1; when the queue
    // is not empty, bucket `current_` is its first non-empty one, and every
    // far event lies at or beyond the horizon.
    // Between taking an event and the next search, current_ may name an
    // empty bucket that lies before the first non-empty one.
    std::int64_t base_ = 0;
    std::int64_t current_ = 0;
    bool settle_due_ = false;
    std::size_t near_count_ = 0;
    std::vector<far_entry> far_;
    std::uint64_t far_insertions_ = 0;
    std::deque<node> storage_;
    node* free_ = nullptr;
    std::vector<member> members_;  // cells, recycled through free_member_
    std::uint32_t free_member_ = no_member;
};

}  // namespace resmac
