#include "model/events/calendar_event_list.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace resmac {
namespace {

std::size_t power_of_two_at_least(std::size_t n) {
    std::size_t p = 64;  // at least one word of the occupancy bitmap
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

calendar_event_list::calendar_event_list(double bucket_width, std::size_t bucket_count)
    : per_bucket_(1.0 / bucket_width),
      mask_(power_of_two_at_least(bucket_count) - 1),
      ring_(power_of_two_at_least(bucket_count), nullptr),
      occupied_(ring_.size() / 64, 0),
      delay_links_from_(ring_.size() > cached_ring_buckets ? link_delay_span
                                                           : std::numeric_limits<std::int64_t>::max()) {}

calendar_event_list calendar_event_list::for_run(const run_parameters& p) {
    // Every frame brings three periodic events plus a request and a result per
    // sending user; arrivals come at N * rate per second.
    const double events_per_second = p.num_users * p.arrival_rate + 3 / FRAME_DURATION;
    const double width = std::clamp(1 / events_per_second, min_bucket_width, FRAME_DURATION);
    // Most next arrivals lie within four mean gaps; the few beyond wait in the heap.
    // Nor need it reach past the end of the run: what lies beyond is never taken.
    const double horizon = std::min(std::max(4 / p.arrival_rate, 4 * FRAME_DURATION), p.simulation_time + 4 * FRAME_DURATION);
    const double wanted = std::min(horizon / width, double{max_buckets});
    return calendar_event_list(width, static_cast<std::size_t>(wanted));
}

std::int64_t calendar_event_list::clamped_bucket(double q) {
    if (!(q > -bucket_limit)) return static_cast<std::int64_t>(-bucket_limit);  // also not-a-number
    if (!(q < bucket_limit)) return static_cast<std::int64_t>(bucket_limit);
    return static_cast<std::int64_t>(std::floor(q));
}

void calendar_event_list::append_events(const node& n, std::vector<event>& out) const {
    out.push_back(event_of(n));
    for (std::uint32_t cell = n.older; cell != no_member; cell = members_[cell].older)
        out.push_back({n.type, n.time, members_[cell].user_id});
}

void calendar_event_list::free_members(node& n) {
    while (n.older != no_member) leave_batch(n);
}

// For events arriving in execution order into a bucket that holds only such
// events. Each gets an entry of its own: joining the last entry would put it
// before that entry's members.
void calendar_event_list::append_near(const event& e, std::int64_t bucket) {
    node* n = new_node(e);
    mark_occupied(slot(bucket));
    node** link = &ring_[slot(bucket)];
    while (*link != nullptr) link = &(*link)->next;
    *link = n;
    ++near_count_;
}

void calendar_event_list::push_far(const event& e, std::uint64_t order) {
    far_.push_back({e, order});
    std::push_heap(far_.begin(), far_.end(), runs_after);
}

calendar_event_list::far_entry calendar_event_list::pop_far() {
    std::pop_heap(far_.begin(), far_.end(), runs_after);
    const far_entry top = far_.back();
    far_.pop_back();
    return top;
}

void calendar_event_list::link_delayed() {
    for (std::size_t i = 0; i < delayed_count_; ++i) insert_near(delayed_[i].value, delayed_[i].bucket);
    delayed_count_ = 0;
    nearest_delayed_ = std::numeric_limits<std::int64_t>::max();
}

// The queue is empty, or the event lies before the current bucket or beyond the horizon.
void calendar_event_list::insert_elsewhere(const event& e, std::int64_t bucket) {
    link_delayed();
    joinable_ = nullptr;
    if (empty())
        base_ = current_ = bucket;
    else if (bucket < base_)
        move_horizon_back_to(bucket);
    if (bucket < horizon())
        insert_near(e, bucket);
    else
        push_far(e, far_insertions_++);
}

// The new event precedes the ring: buckets that fall out of the shortened
// horizon go to the far heap, keeping their order.
void calendar_event_list::move_horizon_back_to(std::int64_t bucket) {
    joinable_ = nullptr;
    const std::int64_t new_horizon = bucket + static_cast<std::int64_t>(ring_.size());
    const std::int64_t first_moved = std::max(new_horizon, current_);
    for (std::int64_t b = first_moved; b < horizon(); ++b) {
        std::vector<event> in_order;
        for (node* n = ring_[slot(b)]; n != nullptr;) {
            append_events(*n, in_order);
            free_members(*n);
            node* next = n->next;
            n->next = free_;
            free_ = n;
            n = next;
        }
        ring_[slot(b)] = nullptr;
        mark_empty(slot(b));
        near_count_ -= in_order.size();
        // Earlier in the bucket means a larger order among equal times.
        for (auto it = in_order.rbegin(); it != in_order.rend(); ++it) push_far(*it, far_insertions_++);
    }
    base_ = current_ = bucket;
}

// The first occupied slot at or after `from`, going round the ring; some slot is occupied.
std::size_t calendar_event_list::next_occupied(std::size_t from) const {
    const std::size_t words = occupied_.size();
    std::size_t w = from >> 6;
    std::uint64_t bits = occupied_[w] & (~std::uint64_t{0} << (from & 63));
    while (bits == 0) {
        w = (w + 1) % words;
        bits = occupied_[w];
    }
    return (w << 6) + static_cast<std::size_t>(std::countr_zero(bits));
}

// The ring now starts at `bucket`: far events that the longer horizon
// reaches move into their buckets, which hold nothing yet, in order.
void calendar_event_list::move_base_to(std::int64_t bucket) {
    base_ = bucket;
    while (!far_.empty() && bucket_of(far_.front().value.time) < horizon()) {
        const far_entry next = pop_far();
        append_near(next.value, bucket_of(next.value.time));
    }
}

void calendar_event_list::settle() {
    settle_due_ = false;
    if (delayed_count_ > 0) {
        const std::int64_t next =
            near_count_ == 0 ? nearest_delayed_
                             : current_ + static_cast<std::int64_t>((next_occupied(slot(current_)) - slot(current_)) & mask_);
        if (next + link_delay_span > nearest_delayed_) link_delayed();
    }
    if (near_count_ == 0) {
        if (!far_.empty()) {
            current_ = bucket_of(far_.front().value.time);
            move_base_to(current_);
        }
        return;
    }
    const std::size_t from = slot(current_);
    current_ += static_cast<std::int64_t>((next_occupied(from) - from) & mask_);
}

bool calendar_event_list::verify() const {
    linked_counts linked;
    return ring_in_order(linked) && delayed_links_in_place() && far_heap_in_place() &&
           every_node_accounted_for(linked.nodes) && every_member_accounted_for(linked.members) && joinable_in_place() &&
           (settle_due_ || empty() || head_in_place());
}

// Every linked event lies in the bucket its time names, at or after the
// current one, and no bucket holds a later event before an earlier one; a
// slot's bit is set exactly when it holds events. Counts the linked nodes and
// member cells on the way; the events are the two together.
bool calendar_event_list::ring_in_order(linked_counts& linked) const {
    for (std::size_t at = 0; at < ring_.size(); ++at) {
        if (marked(at) != (ring_[at] != nullptr)) return false;
        const std::int64_t bucket = bucket_in(at);
        double previous = -std::numeric_limits<double>::infinity();
        for (const node* n = ring_[at]; n != nullptr; n = n->next) {
            const double t = n->time;
            if (bucket_of(t) != bucket || bucket < current_ || t < previous) return false;
            previous = t;
            if (++linked.nodes > storage_.size()) return false;  // a cycle
            for (std::uint32_t cell = n->older; cell != no_member; cell = members_[cell].older)
                if (cell >= members_.size() || ++linked.members > members_.size()) return false;  // a cycle
        }
    }
    return linked.nodes + linked.members == near_count_;
}

// The joinable entry is linked in the bucket its time names, the first there
// at its time, and no event of that time waits to be linked.
bool calendar_event_list::joinable_in_place() const {
    if (joinable_ == nullptr) return true;
    const std::int64_t bucket = bucket_of(joinable_->time);
    if (bucket < current_ || bucket >= horizon()) return false;
    for (std::size_t i = 0; i < delayed_count_; ++i)
        if (delayed_[i].value.time == joinable_->time) return false;
    for (const node* n = ring_[slot(bucket)]; n != nullptr; n = n->next) {
        if (n == joinable_) return true;
        if (n->time == joinable_->time) return false;
    }
    return false;
}

// Fewer than a batch wait, each for a bucket of the ring far enough past the
// current one that no event can be taken from it before it is linked.
bool calendar_event_list::delayed_links_in_place() const {
    if (delayed_count_ >= link_delay_batch) return false;
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < delayed_count_; ++i) {
        const std::int64_t bucket = delayed_[i].bucket;
        if (bucket_of(delayed_[i].value.time) != bucket || bucket >= horizon() || bucket < current_ + link_delay_span)
            return false;
        nearest = std::min(nearest, bucket);
    }
    return nearest == nearest_delayed_;
}

// The far events form a heap, all at or beyond the horizon, numbered below
// the next number to give.
bool calendar_event_list::far_heap_in_place() const {
    if (!std::is_heap(far_.begin(), far_.end(), runs_after)) return false;
    return std::all_of(far_.begin(), far_.end(), [&](const far_entry& f) {
        return bucket_of(f.value.time) >= horizon() && f.order < far_insertions_;
    });
}

// Every node ever made is either linked in the ring or on the free list.
bool calendar_event_list::every_node_accounted_for(std::size_t linked_nodes) const {
    std::size_t free_nodes = 0;
    for (const node* n = free_; n != nullptr; n = n->next)
        if (++free_nodes > storage_.size()) return false;  // a cycle
    return linked_nodes + free_nodes == storage_.size();
}

// Likewise every member cell: in a batch or on the free list of cells.
bool calendar_event_list::every_member_accounted_for(std::size_t linked_members) const {
    std::size_t free_cells = 0;
    for (std::uint32_t cell = free_member_; cell != no_member; cell = members_[cell].older)
        if (cell >= members_.size() || ++free_cells > members_.size()) return false;  // a cycle
    return linked_members + free_cells == members_.size();
}

// The ring's buckets from the current one on, each with the events still
// waiting to be linked into it linked as they will be; then the far events
// by their heap order.
std::vector<event> calendar_event_list::pending_in_order() const {
    std::vector<event> in_order;
    for (std::int64_t b = current_; b < horizon(); ++b) {
        std::vector<event> bucket;
        for (const node* n = ring_[slot(b)]; n != nullptr; n = n->next) append_events(*n, bucket);
        for (std::size_t i = 0; i < delayed_count_; ++i) {
            if (delayed_[i].bucket != b) continue;
            const event& e = delayed_[i].value;
            auto at = bucket.begin();
            while (at != bucket.end() && e.time > at->time) ++at;
            bucket.insert(at, e);
        }
        in_order.insert(in_order.end(), bucket.begin(), bucket.end());
    }
    std::vector<far_entry> far = far_;
    std::sort(far.begin(), far.end(), [](const far_entry& a, const far_entry& b) { return runs_after(b, a); });
    for (const far_entry& f : far) in_order.push_back(f.value);
    return in_order;
}

}  // namespace resmac
