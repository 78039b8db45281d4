/*
 * Both operations move a hole along one path of the heap and write the displaced entry once, where
 * the hole stops, instead of swapping at each level.
 */
#include "model/events/heap_event_list.hpp"

namespace resmac {

void heap_event_list::insert(const event& e) {
    const entry added{e, insertions_++};
    std::size_t hole = heap_.size();
    heap_.push_back(added);
    while (hole > 0) {
        const std::size_t parent = (hole - 1) / 2;
        if (!runs_before(added, heap_[parent])) break;
        heap_[hole] = heap_[parent];
        hole = parent;
    }
    heap_[hole] = added;
}

event heap_event_list::take_head() {
    RESMAC_CHECK(!heap_.empty());
    const event next = heap_.front().value;
    // Copied before the pop destroys it; if it was the only entry it is also the head, so nothing
    // is left to sift.
    const entry last = heap_.back();
    heap_.pop_back();
    const std::size_t n = heap_.size();
    if (n == 0) return next;
    // Sift the former last entry down from the root.
    std::size_t hole = 0;
    for (;;) {
        std::size_t child = 2 * hole + 1;
        if (child >= n) break;
        if (child + 1 < n && runs_before(heap_[child + 1], heap_[child])) ++child;
        if (!runs_before(heap_[child], last)) break;
        heap_[hole] = heap_[child];
        hole = child;
    }
    heap_[hole] = last;
    return next;
}

}  // namespace resmac
