#pragma once

#include <cstdint>

#include "model/records.hpp"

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

// For structures that number their insertions: true when event a, inserted
// as number a_insertion, runs before event b, inserted as number b_insertion.
inline bool runs_before(const event& a, std::uint64_t a_insertion, const event& b, std::uint64_t b_insertion) {
    return a.time < b.time || (a.time == b.time && a_insertion > b_insertion);
}

}  // namespace resmac
