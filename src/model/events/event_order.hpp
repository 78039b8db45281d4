#pragma once

#include <cstdint>

#include "model/core/event.hpp"

// The order in which pending events run, which is part of the model's
// behaviour: ascending time, and among equal times the one inserted last
// first. Every event list keeps it, through one of the two forms below.
namespace resmac {

// For lists linked by `next` in execution order: the new node goes in front of
// the first node whose time is equal or later.
template <typename Node>
void link_in_time_order(Node*& head, Node* n) {
    if (head == nullptr || n->value.time <= head->value.time) {
        n->next = head;
        head = n;
        return;
    }
    Node* p = head;
    while (p->next != nullptr && n->value.time > p->next->value.time) p = p->next;
    n->next = p->next;
    p->next = n;
}

// For structures that number their insertions: true when an event at a_time,
// inserted as number a_insertion, runs before one at b_time, inserted as
// number b_insertion. Formed without a jump, so that a choice made on it can
// be a conditional move.
inline bool runs_before(double a_time, std::uint64_t a_insertion, double b_time, std::uint64_t b_insertion) {
    return (a_time < b_time) | ((a_time == b_time) & (a_insertion > b_insertion));
}
inline bool runs_before(const event& a, std::uint64_t a_insertion, const event& b, std::uint64_t b_insertion) {
    return runs_before(a.time, a_insertion, b.time, b_insertion);
}

}  // namespace resmac
